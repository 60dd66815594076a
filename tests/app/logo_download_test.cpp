// A logo named by a web address: the real desk fetches it through the system
// HTTP stack, writes it under the address's last path component in its own
// folder and shows it; a name that is no plain file name is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/logo_download.h"
#include "platform/sys/bmp_writer.h"
#include "tests/app/program_process.h"
#include "tests/app/session_test_support.h"
#include "tests/transports/scripted_web_server.h"

namespace {

// Traced cases: "brand.bmp?v=2#top" loses its query and fragment and gives "brand.bmp". A
// backslash splits like a slash, so "dir\\inner.bmp" gives "inner.bmp". An empty last component,
// no path at all, "." and ".." each give nullopt.
TEST(LogoDownload, TheFileNameIsTheAddresssLastPlainComponent) {
    struct name_case {
        const char* url;
        std::optional<std::string> name;
    };
    for (const name_case& test : std::vector<name_case>{
             {"http://example.org/images/logo.bmp", "logo.bmp"},
             {"https://example.org:8443/a/b/brand.bmp?v=2#top", "brand.bmp"},
             {"http://example.org/dir\\inner.bmp", "inner.bmp"},
             {"http://example.org/", std::nullopt},
             {"http://example.org", std::nullopt},
             {"http://example.org/images/..", std::nullopt},
             {"http://example.org/.", std::nullopt},
         }) {
        // All cases share one EXPECT, so the trace tags a failure with the URL of its case.
        SCOPED_TRACE(test.url);
        EXPECT_EQ(qor::logo_file_name(test.url), test.name);
    }
}

TEST(LogoDownload, TheDeskShowsALogoFromAWebServer) {
    sys::bmp_image picture;
    picture.width = 20;
    picture.height = 10;
    // 200 pixels is width 20 times height 10, all of one colour.
    picture.pixels.assign(200, 0xFF2060C0);
    const std::vector<std::uint8_t> encoded = sys::encode_bmp(picture);
    const std::string body(encoded.begin(), encoded.end());
    // Only /brand/logo.bmp gets the encoded BMP, with a Content-Length that matches it. Every
    // other path gets a 404, so a request for the wrong path makes the download fail.
    tunnel_test::scripted_web_server server([&](const tunnel_test::web_request& request, int fd) {
        if (request.uri != "/brand/logo.bmp") {
            return tunnel_test::write_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
        return tunnel_test::write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                              std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    const qor_test::program_folder folder("desk", "127.0.0.1:1");
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/brand/logo.bmp";
    // The start action "logo=" plus the URL makes the desk fetch the logo when it loads. The desk
    // runs inside the program folder, whose log the checks below read.
    qor_test::program_process desk(qor_test::desk_binary(), {"-debug", "--on-load", "logo=" + url},
                                   folder.path());
    // The log must show that the download started toward the test server's host and that the logo
    // was loaded under the name logo_file_name gives this URL. The file must also exist in the
    // program's folder, and no load failure may be logged.
    EXPECT_TRUE(folder.wait_for_log("starting url download :127.0.0.1")) << folder.log();
    EXPECT_TRUE(folder.wait_for_log("loading logo logo.bmp")) << folder.log();
    EXPECT_TRUE(std::filesystem::exists(folder.file("logo.bmp")));
    EXPECT_EQ(folder.log().find("failed to load logo"), std::string::npos) << folder.log();
    ::kill(desk.pid(), SIGTERM);
    // SIGTERM must end the desk normally: it must exit with status 0, not be killed by the signal.
    const int status = desk.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder.log();
}

}  // namespace
