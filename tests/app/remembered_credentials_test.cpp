// Remembered login and proxy credentials: per kind and endpoint, scrambled
// in the per-user settings file, which only its owner may read.

#include "app/remembered_credentials.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/user_settings.h"
#include "app_test_support.h"
#include "core/settings.h"

namespace {

using qor::read_remembered_credentials;
using qor::remembered_credentials;
using qor::write_remembered_credentials;

// Points the settings root at a scratch folder for each test, so every read and write touches only
// that folder's settings file.
class RememberedCredentials : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is set first, so the folder chosen next lies under the scratch root.
        mirn::set_settings_root(root_.path());
        qor::select_settings_folder();
    }
    // Resetting the root to empty keeps later tests from writing into this scratch folder.
    void TearDown() override { mirn::set_settings_root(""); }
    std::string settings_file() const { return mirn::settings_file_folder() + "/settings"; }
    // Reads the file as raw bytes, so the plain-text checks see exactly what is stored.
    std::string file_bytes() const {
        std::ifstream in(settings_file(), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    qor_test::scratch_current_dir root_{"remembered_credentials"};
};

TEST_F(RememberedCredentials, KeptPerKindAndEndpointScrambledInAPrivateFile) {
    // Nothing has been written yet, so saved reads as false.
    EXPECT_FALSE(read_remembered_credentials("LastConfProxy", "relay:1").saved);
    write_remembered_credentials("LastConfProxy", "relay:1", {true, "ann", "pa55-word"});
    // A second kind and endpoint, to show that entries do not overwrite one another.
    write_remembered_credentials("LastHTTPProxy", "proxy:3128", {true, "bob", "other"});

    const remembered_credentials login = read_remembered_credentials("LastConfProxy", "relay:1");
    EXPECT_TRUE(login.saved);
    EXPECT_EQ(login.user, "ann");
    EXPECT_EQ(login.password, "pa55-word");
    EXPECT_EQ(read_remembered_credentials("LastHTTPProxy", "proxy:3128").user, "bob");
    EXPECT_FALSE(read_remembered_credentials("LastConfProxy", "relay:2").saved) << "another endpoint";
    EXPECT_FALSE(read_remembered_credentials("LastHTTPProxy", "relay:1").saved) << "another kind";

    const std::string bytes = file_bytes();
    // Neither the password nor the user name may appear verbatim in the stored bytes.
    EXPECT_EQ(bytes.find("pa55-word"), std::string::npos) << "never in plain text";
    EXPECT_EQ(bytes.find("ann"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(settings_file().c_str(), &info), 0);
    // Only the permission bits are compared: 0600 is read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RememberedCredentials, NotRememberingForgetsWhatWasKept) {
    write_remembered_credentials("LastConfProxy", "relay:1", {true, "ann", "secret"});
    // Writing again with saved false for the same kind and endpoint erases the kept entry,
    // password included.
    write_remembered_credentials("LastConfProxy", "relay:1", {false, "ann", "secret"});
    const remembered_credentials after = read_remembered_credentials("LastConfProxy", "relay:1");
    EXPECT_FALSE(after.saved);
    EXPECT_EQ(after.password, "");
    // The key joins kind, field and endpoint with no separator, as the direct writes below also
    // show; the stored value must no longer have the length checked here.
    EXPECT_FALSE(mirn::read_setting_string("", "LastConfProxyPasswordrelay:1").value_or("").size() == 256u)
        << "the scrambled password is gone";
}

TEST_F(RememberedCredentials, AStoredValueThatIsNoScrambledTextIsNotUsed) {
    // The saved flag is set and both fields hold plain text written straight through the settings
    // layer, bypassing scrambling; reading must still report nothing saved.
    mirn::write_setting_dword("", "LastConfProxySavedrelay:1", 1);
    mirn::write_setting_string("", "LastConfProxyUserrelay:1", "plain");
    mirn::write_setting_string("", "LastConfProxyPasswordrelay:1", "plain");
    EXPECT_FALSE(read_remembered_credentials("LastConfProxy", "relay:1").saved);
}

}  // namespace
