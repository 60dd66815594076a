// The sample configuration shipped in data/ is intact and, with every key
// commented out, configures exactly the defaults.
#include <gtest/gtest.h>

#include "app/configuration.h"

namespace {

TEST(SampleConfiguration, ParsesCleanlyAndGivesTheDefaults) {
    const sys::ini_file file = sys::ini_file::load(QOR_DATA_DIR "/QORConfiguration.ini");
    ASSERT_TRUE(file.found());
    EXPECT_EQ(file.problem_count(), 0u);
    for (const qor::role r : {qor::role::client, qor::role::desk}) {
        const qor::configuration c = qor::read_configuration(file, r, false);
        EXPECT_EQ(c.languages, std::vector<std::string>{"English"});
        EXPECT_TRUE(file.key_names(c.section).empty()) << c.section;
        EXPECT_EQ(c.server, "-1");
    }
}

}  // namespace
