// The system-information plugin in two real plugin hosts: the desk asks, the
// client shows the person what it would send and sends it only with consent.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

#include "example_session.h"

namespace {

using namespace example_test;

// "Kernel: Linux RELEASE MACHINE" as this test sees it.
std::string kernel_line() {
    utsname kernel{};
    uname(&kernel);
    return std::string("Kernel: ") + kernel.sysname + " " + kernel.release + " " + kernel.machine;
}

// The chat's markup of a description as the helper prints it (line breaks
// as "\\n"), as the desk shows it.
std::string as_chat(const std::string& printed) {
    std::string markup;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const char c = printed[i];
        if (c == '\\' && i + 1 < printed.size() && printed[i + 1] == 'n') {
            markup += "<br>";
            ++i;
        } else if (c == '&') {
            markup += "&amp;";
        } else if (c == '<') {
            markup += "&lt;";
        } else if (c == '>') {
            markup += "&gt;";
        } else {
            markup += c;
        }
    }
    return markup;
}

TEST(SystemInfoTest, SentOnlyWithConsentAndAsShown) {
    const std::string question = "\\n\\nSend this description of your system to the supporter?";
    struct case_ {
        const char* what;
        std::vector<std::string> client_options;
        bool box_shown;
        bool sent;
    } cases[] = {
        {"the person says no", {"--box-answer", "7"}, true, false},
        {"the person says yes", {"--box-answer", "6"}, true, true},
        {"consent given ahead", {"--box-answer", "7", "--config", "SystemInfoConsent=TRUE"}, false, true},
        {"consent not TRUE", {"--box-answer", "2", "--config", "SystemInfoConsent=yes"}, true, false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        test_folder folder;
        std::vector<std::string> client = {"--role", "client", "--plugin", plugin_library("system_info")};
        client.insert(client.end(), c.client_options.begin(), c.client_options.end());
        side_pair pair(folder.path(), {"--role", "desk", "--plugin", plugin_library("system_info")}, client);
        pair.first->type("command system_info request");
        ASSERT_TRUE(pair.second->wait_for(c.sent ? "sent the system description" : "nothing sent"));
        // A marker after the answer: the channel keeps order, so once the
        // desk has it, whatever the client sent before has arrived too.
        pair.second->type("raw 00");
        ASSERT_TRUE(pair.first->wait_for("ignored a malformed message of 1 bytes"));

        const std::vector<std::string> boxes = pair.second->lines("box: ");
        const std::vector<std::string> shown = pair.first->lines("chat: System information from the other side:<br>");
        ASSERT_EQ(boxes.size(), c.box_shown ? 1u : 0u);
        ASSERT_EQ(shown.size(), c.sent ? 1u : 0u);
        if (c.box_shown) {
            // MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, with the text that is sent.
            const std::size_t end = boxes[0].find(question + " | System information | 292");
            ASSERT_NE(end, std::string::npos) << boxes[0];
            if (c.sent) {
                EXPECT_EQ(shown[0], as_chat(boxes[0].substr(0, end)));
            }
        }
        if (c.sent) {
            EXPECT_NE(shown[0].find(kernel_line() + "<br>"), std::string::npos) << shown[0];
            EXPECT_NE(shown[0].find("Operating system: "), std::string::npos);
            EXPECT_NE(shown[0].find("Memory: "), std::string::npos);
        }
        EXPECT_EQ(pair.first->quit(), 0);
        EXPECT_EQ(pair.second->quit(), 0);
    }
}

}  // namespace
