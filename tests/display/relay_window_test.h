#pragma once
// A test with its own Xvfb, a real relay on a free port and a scratch
// folder with "desk" and "client" folders for the programs it starts; all
// are stopped at the end, and the folder goes unless the test failed.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/app/program_process.h"
#include "tests/relay/relay_process.h"
#include "xvfb_server.h"

namespace display_test {

class relay_window_test : public ::testing::Test {
protected:
    // The [relay] lines of the relay's settings.
    virtual std::string relay_settings() const { return ""; }

    void SetUp() override {
        if (!xvfb_server::available()) GTEST_SKIP() << "Xvfb is not installed";
        server_ = std::make_unique<xvfb_server>();
        char name[] = "/tmp/qor-relay-window-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
        std::filesystem::create_directories(folder_ / "desk");
        std::filesystem::create_directories(folder_ / "client");
        relay_ = std::make_unique<relay_test::relay_process>(relay_settings());
    }

    void TearDown() override {
        client_.reset();
        desk_.reset();
        relay_.reset();
        server_.reset();
        if (!folder_.empty() && !HasFailure()) std::filesystem::remove_all(folder_);
    }

    std::string relay_address() const { return "127.0.0.1:" + std::to_string(relay_->port()); }

    std::unique_ptr<xvfb_server> server_;
    std::filesystem::path folder_;
    std::unique_ptr<relay_test::relay_process> relay_;
    std::unique_ptr<qor_test::program_process> desk_;
    std::unique_ptr<qor_test::program_process> client_;
};

}  // namespace display_test
