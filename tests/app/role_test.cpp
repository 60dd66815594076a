/*
 * Checks that detect_role picks the role from the program's file name alone, ignoring case and
 * folders, and calls the question callback only when that name contains neither role. Also checks
 * that each role maps to its window class name.
 */
#include "app/role.h"

#include <gtest/gtest.h>

namespace {

using qor::role;

TEST(Role, TheProgramFileNameDecidesAndOnlyANeutralNameAsks) {
    const struct {
        const char* path;
        bool answer;  // what the question would answer: true = client
        role expected;
        bool asked;
    } cases[] = {
        {"/opt/qor/qordesk", true, role::desk, false},
        {"/opt/qor/QORDesk", true, role::desk, false},
        {"/opt/qor/MyQORDESK.bin", true, role::desk, false},
        {"/opt/qor/qorclient", false, role::client, false},
        {"/opt/qor/QorClient-3.0", false, role::client, false},
        // Folders named after a role decide nothing.
        {"/opt/qordesk/qorclient", true, role::client, false},
        {"/home/ann/qordesk-try/qorclient", true, role::client, false},
        {"/opt/qorclient/qordesk", false, role::desk, false},
        {"/opt/qordesk/glint", true, role::client, true},
        {"qorclient", true, role::client, false},
        {"/opt/qor/glint", true, role::client, true},
        {"/opt/qor/glint", false, role::desk, true},
        {"", true, role::client, true},
    };
    // asked records whether the callback ran; its answer counts only then, with true meaning
    // client.
    for (const auto& c : cases) {
        bool asked = false;
        const role r = qor::detect_role(c.path, [&] {
            asked = true;
            return c.answer;
        });
        EXPECT_EQ(r, c.expected) << c.path;
        EXPECT_EQ(asked, c.asked) << c.path;
    }
}

TEST(Role, WithoutAQuestionANeutralNameIsADesk) {
    // With a null callback, a neutral name gives desk instead of asking.
    EXPECT_EQ(qor::detect_role("/usr/bin/glint", nullptr), role::desk);
}

TEST(Role, WindowClassNamesTheConfigurationSection) {
    EXPECT_STREQ(qor::window_class_name(role::client), "QORClientGlim");
    EXPECT_STREQ(qor::window_class_name(role::desk), "QORDeskGlim");
}

}  // namespace
