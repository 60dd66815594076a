// The package signature: what it covers, what it does not, and key rotation.
#include "plugins/package/package_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_test_support.h"
#include "plugins/package/package_error.h"
#include "plugins/package/package_format.h"
#include "plugins/trusted_keys.h"

namespace {

using plugin_test::assemble;
using plugin_test::split;

// Whether the package's signature verifies under `keys`.
bool verifies(const std::string& package, const std::vector<qor::rsa_key>& keys) {
    // read_package runs outside the try, so only a package_error thrown by
    // verify_package_signature becomes false; anything read_package throws leaves this helper and
    // fails the calling test.
    const qor::package_parts parts = qor::read_package(package);
    try {
        qor::verify_package_signature(parts.description, parts.payload, keys);
        return true;
    } catch (const qor::package_error&) {
        return false;
    }
}

// A one-key list holding only the public half of the test key, so these checks do not depend on
// which keys the build itself accepts.
std::vector<qor::rsa_key> test_keys() {
    std::vector<qor::rsa_key> keys;
    keys.push_back(qor::rsa_key::from_pem(plugin_test::test_private_key().public_pem(), false));
    return keys;
}

class PackageSignature : public ::testing::Test {
protected:
    // A 5000-byte library makes the payload long enough for the deepest payload offset flipped
    // below, and the extra pair gives the flips a description key and value to find.
    const std::string package_ = plugin_test::make_package(
        "demo", "1.0", {{"libdemo.so", std::string(5000, 'L')}, {"readme.txt", "hello"}},
        {{"visible_name", "Demo plugin"}});
    const plugin_test::package_halves halves_ = split(package_);
};

TEST_F(PackageSignature, AnyChangedByteOfDescriptionSignatureOrPayloadIsRefused) {
    ASSERT_TRUE(verifies(package_, test_keys()));
    // Package bytes are description text, one zero byte, then payload, so the payload begins one
    // past the text's length: a 300-byte description puts the payload at index 301.
    const std::size_t payload_start = halves_.description_text.size() + 1;
    // "signature=" is 10 characters, so +10 reaches the value's first character and +100 a hundred
    // characters into it; this needs a value longer than 100 characters.
    const std::size_t signature_value = package_.find("signature=") + 10 + 100;
    struct flip_case {
        const char* what;
        std::size_t at;
    };
    const flip_case cases[] = {
        {"a description value", package_.find("Demo plugin")},
        {"a description key", package_.find("visible_name")},
        {"the signature", signature_value},
        {"the LZMA properties byte", payload_start},
        {"the LZMA dictionary size", payload_start + 2},
        {"the LZMA size field", payload_start + 5},
        {"the compressed data", payload_start + 20},
        {"the last payload byte", package_.size() - 1},
    };
    for (const flip_case& c : cases) {
        std::string changed = package_;
        // XOR with 0x04 always changes exactly one bit, so the byte always differs ('D', 0x44,
        // becomes '@', 0x40); each case starts from a fresh copy, so only that one byte differs.
        changed[c.at] = static_cast<char>(changed[c.at] ^ 0x04);
        EXPECT_FALSE(verifies(changed, test_keys())) << c.what;
    }
}

TEST_F(PackageSignature, ReorderedLinesStillVerifyButAnAddedOrMissingPairDoesNot) {
    // The lines in reverse order, with blanks around keys and values.
    std::string reversed;
    std::string rest = halves_.description_text;
    // Each pass moves the first remaining line to the front of `reversed`: "a=1\n" then "b=2\n"
    // give "  b = 2\r\n  a = 1\r\n".
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string line = rest.substr(0, end);
        rest.erase(0, end + 1);
        reversed = "  " + line.substr(0, line.find('=')) + " = " + line.substr(line.find('=') + 1) +
                   "\r\n" + reversed;
    }
    // The padded, reordered text with CRLF endings still verifies, so the signature covers the
    // pairs, not the exact text layout.
    EXPECT_TRUE(verifies(assemble(reversed, halves_.payload), test_keys()));
    EXPECT_FALSE(
        verifies(assemble(halves_.description_text + "auto_start=1\n", halves_.payload), test_keys()));
    std::string without_signature = halves_.description_text;
    const std::size_t line = without_signature.find("signature=");
    // Erases the signature line together with its newline, leaving the other pairs unchanged.
    without_signature.erase(line, without_signature.find('\n', line) - line + 1);
    EXPECT_FALSE(verifies(assemble(without_signature, halves_.payload), test_keys()));
    std::string longer_signature = halves_.description_text;
    // `line` still marks the signature line here, because both strings are copies of the same
    // description text; the four characters go just before that line's newline.
    longer_signature.insert(longer_signature.find('\n', line), "AAAA");
    EXPECT_FALSE(verifies(assemble(longer_signature, halves_.payload), test_keys()))
        << "a longer signature value must not verify";
}

TEST_F(PackageSignature, AnyTrustedKeyMayHaveSignedIt) {
    std::vector<qor::rsa_key> rotated;
    // A freshly generated key alone cannot verify, and adding the test key after it can, so a
    // match is not limited to the list's first key.
    rotated.push_back(qor::rsa_key::generate());
    EXPECT_FALSE(verifies(package_, rotated));
    rotated.push_back(qor::rsa_key::from_pem(plugin_test::test_private_key().public_pem(), false));
    EXPECT_TRUE(verifies(package_, rotated));
}

TEST(TrustedKeys, AreTheReleaseKeyAndTheTestKeyInTheStoredForm) {
    const std::vector<qor::rsa_key>& keys = qor::trusted_signing_keys();
    ASSERT_GE(keys.size(), 2u);
    const std::string test_form = plugin_test::test_private_key().stored_form();
    bool test_key_trusted = false;
    for (const qor::rsa_key& key : keys) {
        const std::string stored = key.stored_form();
        // Every stored form is 519 bytes (2 + 512 + 2 + 3), with fixed bytes at offsets 0, 514 and
        // 516.
        ASSERT_EQ(stored.size(), 2 + 512 + 2 + 3u);
        EXPECT_EQ(stored.substr(0, 2), std::string("\x02\x00", 2));
        EXPECT_EQ(stored.substr(514, 2), std::string("\x00\x03", 2));
        EXPECT_EQ(stored.substr(516), std::string("\x01\x00\x01", 3));
        test_key_trusted = test_key_trusted || stored == test_form;
    }
    EXPECT_TRUE(test_key_trusted);
}

TEST(TrustedKeys, TheStoredFormRefusesOtherSizes) {
    const std::string stored = plugin_test::test_private_key().stored_form();
    EXPECT_EQ(qor::rsa_key::from_stored_form(stored).stored_form(), stored);
    // Refused: one byte missing from the front, one byte appended, and the right length with a
    // different two-byte prefix.
    const std::string refused[] = {stored.substr(1), stored + "x", std::string("\x01\x00", 2) + stored.substr(2)};
    for (const std::string& form : refused) {
        EXPECT_THROW(qor::rsa_key::from_stored_form(form), qor::package_error);
    }
}

}  // namespace
