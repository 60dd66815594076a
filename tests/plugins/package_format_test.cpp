// The parts of a package file: the description text, the LZMA head and the
// decoding to exactly the announced size.
#include "plugins/package/package_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "plugins/package/lzma_decoder.h"
#include "plugins/package/lzma_encoder.h"
#include "plugins/package/lzma_header.h"
#include "plugins/package/package_error.h"

namespace {

using qor::package_error;
using namespace std::string_literals;

// The text of the package_error `action` throws, or "nothing thrown".
template <class Action>
std::string refusal(Action action) {
    // Only package_error is caught, so any other exception leaves the helper and fails the test. A
    // clean return gives "nothing thrown", which no expected reason contains.
    try {
        action();
    } catch (const package_error& e) {
        return e.what();
    }
    return "nothing thrown";
}

// Each part of the bytes tests one rule. The leading "\n" and the tab-only and space-only lines
// are skipped, and spaces and "\r" around key and value are dropped. "url=a=b" splits at its first
// "=" and "empty=" gives an empty value. The first zero byte ends the description, and everything
// after it, including a later zero, is the payload. The key joins name and version with "_".
TEST(PackageDescription, SkipsEmptyLinesTrimsAndSplitsAtTheFirstEquals) {
    const std::string bytes = "\n  name = demo \r\n\t\nversion=1.0\nurl=a=b\n   \nempty=\0payload\0more"s;
    const auto parts = qor::read_package(bytes);
    EXPECT_EQ(parts.description,
              (mirn::string_map{{"name", "demo"}, {"version", "1.0"}, {"url", "a=b"}, {"empty", ""}}));
    EXPECT_EQ(parts.payload, "payload\0more"s);
    EXPECT_EQ(qor::package_key(parts.description), "demo_1.0");
}

TEST(PackageDescription, RefusesWhatIsNotADescription) {
    struct refused_case {
        std::string bytes;
        std::string reason;
    };
    // The text before the zero byte is 3 + (max_setting_bytes - 2) = max_setting_bytes + 1 bytes,
    // one more than the store keeps.
    const std::string too_long = "kk=" + std::string(mirn::max_setting_bytes - 2, 'v') + "\0"s;
    const refused_case cases[] = {
        {"name=demo\nversion=1.0", "no zero byte ends the description"},
        {"name=demo\nno pair here\n\0"s, "description line 2 has no \"=\""},
        {"name=demo\n  = value\n\0"s, "description line 2 has an empty key"},
        {"name=demo\nversion=1\n name =other\n\0"s, "description line 3 repeats the key \"name\""},
        {too_long, "more than the 16383 the settings can keep"},
    };
    for (const refused_case& c : cases) {
        // Streaming the message shows the text actually thrown whenever the expected reason is not
        // found in it.
        EXPECT_NE(refusal([&] { qor::read_package(c.bytes); }).find(c.reason), std::string::npos)
            << refusal([&] { qor::read_package(c.bytes); });
    }
    // One byte less than too_long fits the store exactly.
    EXPECT_EQ(qor::read_package(too_long.substr(1)).description.size(), 1u);
}

// A head: properties, dictionary size and 64-bit size.
std::string lzma_head(unsigned properties, std::uint32_t dictionary, std::uint64_t size) {
    // Builds the 13-byte head: the properties byte, then the dictionary size in 4 bytes and the
    // unpacked size in 8, each lowest byte first. For example, 1 << 16 becomes 00 00 01 00.
    std::string head(1, static_cast<char>(properties));
    for (int i = 0; i < 4; ++i) head += static_cast<char>(dictionary >> (8 * i) & 0xFF);
    for (int i = 0; i < 8; ++i) head += static_cast<char>(size >> (8 * i) & 0xFF);
    return head;
}

TEST(LzmaHeader, RefusesPropertiesAndSizesOutOfRange) {
    struct head_case {
        std::string payload;
        std::string reason;  // "" when the head is good
    };
    // 224 passes and 225 is refused, which marks the top of the properties range.
    // max_unpacked_bytes passes, while one more, or any set bit above bit 31, is refused. Cutting
    // a good head to 12 bytes leaves it one short.
    const head_case cases[] = {
        {lzma_head(224, 1 << 16, 10), ""},
        {lzma_head(93, 1 << 23, qor::max_unpacked_bytes), ""},
        {lzma_head(225, 1 << 16, 10), "properties byte 225 is out of range"},
        {lzma_head(255, 1 << 16, 10), "properties byte 255 is out of range"},
        {lzma_head(93, 1 << 16, std::uint64_t{1} << 32), "high 32 bits set"},
        {lzma_head(93, 1 << 16, ~std::uint64_t{0}), "high 32 bits set"},
        {lzma_head(93, 1 << 16, qor::max_unpacked_bytes + 1u), "above the limit"},
        {lzma_head(93, 1 << 16, 10).substr(0, 12), "fewer than the 13 of an LZMA head"},
    };
    for (const head_case& c : cases) {
        const std::string text = refusal([&] { qor::read_lzma_header(c.payload); });
        if (c.reason.empty()) {
            EXPECT_EQ(text, "nothing thrown");
        } else {
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

// The fixed seed gives the same bytes on every run. Every third byte comes from the top of a
// linear congruential state and the rest are 'q', so the data compresses but is not one repeated
// byte.
std::string mixed_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = i % 3 == 0 ? static_cast<char>(state >> 24) : 'q';
    }
    return bytes;
}

TEST(LzmaPayload, DecodesToExactlyTheAnnouncedSizeAndRefusesEveryOtherSize) {
    const std::string original = mixed_bytes(100000);
    const std::string encoded = qor::encode_lzma_payload(original);
    EXPECT_EQ(qor::read_lzma_header(encoded).unpacked_bytes, original.size());
    EXPECT_EQ(qor::decode_lzma_payload(encoded).view(), original);

    struct size_case {
        std::uint64_t announced;
        std::string reason;
    };
    // Announcing less than the real size is refused as the stream holding more. For the larger
    // sizes only the announced number is required in the message.
    const size_case cases[] = {
        {original.size() - 1, "holds more than the announced 99999 bytes"},
        {original.size() + 1, "100001"},
        {original.size() * 2, "200000"},
        {1, "holds more than the announced 1 bytes"},
    };
    for (const size_case& c : cases) {
        // Each case changes a copy, so encoded stays valid for the next case.
        std::string changed = encoded;
        qor::set_lzma_unpacked_size(changed, c.announced);
        const std::string text = refusal([&] { qor::decode_lzma_payload(changed); });
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.announced << ": " << text;
    }
}

TEST(LzmaPayload, RefusesACutStreamTrailingBytesAndTooLargeADictionary) {
    const std::string encoded = qor::encode_lzma_payload(mixed_bytes(50000));
    // Half of the stream cannot yield all 50000 bytes, and a single byte appended after a complete
    // stream is refused as well.
    EXPECT_NE(refusal([&] { qor::decode_lzma_payload(encoded.substr(0, encoded.size() / 2)); })
                  .find("of the announced 50000 bytes"),
              std::string::npos);
    EXPECT_NE(refusal([&] { qor::decode_lzma_payload(encoded + "x"); })
                  .find("1 bytes after the end of its LZMA stream"),
              std::string::npos);
    std::string huge_dictionary = encoded;
    // Offsets 1 to 4 hold the dictionary size, as lzma_head lays them out; all 0xFF makes it the
    // largest value those bytes can hold.
    huge_dictionary.replace(1, 4, "\xff\xff\xff\xff");
    EXPECT_NE(refusal([&] { qor::decode_lzma_payload(huge_dictionary); })
                  .find("MiB of decoder memory"),
              std::string::npos);
}

}  // namespace
