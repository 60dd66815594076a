/*
 * Checks xstd::encode_base64 and xstd::decode_base64 with the standard test vectors in both
 * directions, texts whose length is not a multiple of four, in-place decoding, rejected input and
 * round trips over every byte value. As these tests require, decoding drops a trailing part
 * shorter than a group of four without error. A misplaced "=" or a character outside the alphabet
 * throws instead, and leaves the argument as it was.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>

#include "core/exception.h"

namespace {

using namespace std::string_literals;

// decode_base64 rewrites its argument, so the text is taken by value to give it a copy it can
// change.
std::string decoded(std::string text) { return xstd::decode_base64(text); }

TEST(Base64Test, EncodesRfc4648Vectors) {
    // The s suffix keeps the embedded zero bytes, which construction from a plain character array
    // would stop at.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF"s, "+/+/"}, {"\0\0\0"s, "AAAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xstd::encode_base64(c.bytes), c.text);
        EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
    }
}

TEST(Base64Test, DecodesCompleteGroupsAndIgnoresAShortRemainder) {
    const struct {
        std::string text, bytes;
    } cases[] = {
        {"Zm9", ""},                // shorter than one group
        {"", ""},
        {"Zm9vYm", "foo"},          // one group, then two characters that are ignored
        {"Zm9vY", "foo"},
        {"Zm9vYmF", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zh==", "f"},              // non-zero padding bits are dropped
    };
    // For example, "Zm9vYm" has six characters: the group "Zm9v" gives "foo" and the last two
    // characters are dropped.
    for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
}

TEST(Base64Test, DecodesInPlaceAndReturnsTheSameString) {
    std::string text = "Zm9vYmFy";
    std::string& result = xstd::decode_base64(text);
    EXPECT_EQ(&result, &text);
    EXPECT_EQ(text, "foobar");
}

TEST(Base64Test, BadInputThrowsDecodeErrorAndLeavesTheTextUnchanged) {
    const struct {
        std::string text;
        std::string function;
    } cases[] = {
        {"Zg==Zm9v", "xstd::decode_base64"},  // two "=" and the text goes on
        {"Zg==x", "xstd::decode_base64"},
        {"Zm8=Zm9v", "xstd::decode_base64"},  // one "=" that is not the last character
        {"Zg=x", "xstd::decode_base64"},      // third "=" without a fourth
        {"Zm 9", "base64_char"},             // a blank inside a group
        {"Zm9v\nZm9v", "base64_char"},
        {"Zm9vYm-y", "base64_char"},
        {"=Zm9", "base64_char"},             // "=" where a value is needed
        {"Z=9v", "base64_char"},
        {"Zm\xC3\xA4"s, "base64_char"},
    };
    for (const auto& c : cases) {
        // A copy, so that the comparison after the throw can show that the failed decode left it
        // untouched.
        std::string text = c.text;
        try {
            xstd::decode_base64(text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const xstd::exception& e) {
            EXPECT_EQ(e.message, "Decode error");
            EXPECT_EQ(e.key, "/xstd/base64/decode");
            EXPECT_EQ(e.function, c.function) << c.text;
        }
        EXPECT_EQ(text, c.text);
    }
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Each part is the tail of the 256 bytes, so every length ends on the highest byte value;
    // lengths 0 to 5 cover each remainder of the length modulo 3 twice.
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 254u, 255u, 256u}) {
        const std::string part = bytes.substr(256 - length);
        const std::string text = xstd::encode_base64(part);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(decoded(text), part) << length;
    }
}

}  // namespace
