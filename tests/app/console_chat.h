#pragma once
// What the session end-to-end tests check first on a path: a chat line each
// way between two console programs.

#include <gtest/gtest.h>

#include <string>

#include "tests/app/session_pair.h"

namespace qor_test {

// The desk and the client each type a line tagged `tag`; both sides show
// both lines, time first.
inline void chat_both_ways(session_pair& pair, const std::string& tag) {
    pair.desk().type_line("desk " + tag);
    pair.client().type_line("client " + tag);
    for (program_process* side : {&pair.desk(), &pair.client()}) {
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Desk : desk " + tag + "\n"))
            << pair.diagnostics();
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Client : client " + tag + "\n"))
            << pair.diagnostics();
    }
}

}  // namespace qor_test
