/*
 * Checks that md5_digest returns the sixteen raw digest bytes, not text, by hex-encoding each
 * result with to_hex and comparing it with the RFC 1321 vectors, from the empty input up to an
 * eighty-byte input longer than one 64-byte block.
 */
#include "core/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace {

TEST(Md5Test, GivesTheSixteenRawBytesOfTheRfc1321Vectors) {
    const struct {
        std::string bytes, hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        const std::string digest = xstd::md5_digest(c.bytes);
        EXPECT_EQ(digest.size(), 16u);
        // Streaming the input into the failure message names the case that failed.
        EXPECT_EQ(xstd::to_hex(digest), c.hex) << c.bytes;
    }
}

}  // namespace
