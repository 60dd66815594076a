/*
 * Checks which user settings reach the settings file: the fixture points the store at a scratch
 * folder before each test and afterwards clears the two session values and the root, so no test
 * sees another's state. Running priority and the MTU fix stay out of the file, while additional
 * servers are written to it per server name under the product's section.
 */
#include "app/user_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app_test_support.h"
#include "core/settings.h"

namespace {

// The settings store rooted in a scratch folder for the test.
class UserSettings : public ::testing::Test {
protected:
    void SetUp() override {
        mirn::set_settings_root(root_.path());
        qor::select_settings_folder();
    }
    void TearDown() override {
        // The session values live outside the file, so they are cleared here or they would carry
        // into the next test.
        qor::write_running_priority("");
        qor::write_mtu_fix("");
        mirn::set_settings_root("");
    }
    qor_test::scratch_current_dir root_{"user_settings"};
};

TEST_F(UserSettings, SessionOnlyValuesNeverReachTheFile) {
    EXPECT_EQ(qor::read_running_priority(), "");
    EXPECT_FALSE(qor::high_priority_wanted());
    qor::write_running_priority("high");
    qor::write_mtu_fix("2");
    EXPECT_TRUE(qor::high_priority_wanted());
    EXPECT_EQ(qor::read_mtu_fix(), "2");
    // Both values were written above, yet no file exists.
    EXPECT_FALSE(std::filesystem::exists(mirn::settings_file_folder() + "/settings"));
    qor::write_running_priority("normal");
    EXPECT_FALSE(qor::high_priority_wanted());
}

TEST_F(UserSettings, AdditionalServersPersistUnderTheProductKey) {
    qor::write_additional_servers("relay.example", "a.example,b.example");
    EXPECT_EQ(qor::read_additional_servers("relay.example"), "a.example,b.example");
    // Values are kept per server name; another name reads empty.
    EXPECT_EQ(qor::read_additional_servers("other.example"), "");
    const std::string file = qor_test::read_file(mirn::settings_file_folder() + "/settings");
    EXPECT_NE(file.find("[Software\\ZELT\\ZELT QOR Glint]\n"), std::string::npos) << file;
    EXPECT_NE(file.find("additional_srv_relay.example="), std::string::npos) << file;
}

}  // namespace
