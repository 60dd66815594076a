// The qor-pack program as scripts use it: its exit codes, and packages that
// the openssl and xz tools check by the format's rules, without our code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "command_run.h"
#include "core/base64.h"
#include "package_test_support.h"

namespace {

namespace fs = std::filesystem;
using plugin_test::file_text;
using plugin_test::run_command;
using plugin_test::write_file;
using strings = std::vector<std::string>;

// Each test gets a fresh sandbox whose outside() folder holds a 20003-byte libdemo.so and a notes
// file to pack.
class QorPack : public ::testing::Test {
protected:
    QorPack() {
        write_file(dir() / "libdemo.so", std::string(20000, 'L') + "end");
        write_file(dir() / "notes.txt", "some notes");
    }

    fs::path dir() const { return sandbox_.outside(); }

    // Runs the packing program with these arguments and returns its exit code and captured output.
    plugin_test::command_result pack(const strings& arguments) {
        strings command = {QOR_PACK_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_command(command);
    }

    plugin_test::command_result build_demo() {
        // Signs with the test private key and adds a visible_name description pair beside both
        // files.
        return pack({"build", "--key", QOR_TEST_DATA_DIR "/plugin_test_private.pem", "--name",
                     "demo", "--version", "1.0", "--out", (dir() / "demo.plugin").string(), "--set",
                     "visible_name=Demo plugin", (dir() / "libdemo.so").string(),
                     (dir() / "notes.txt").string()});
    }

    plugin_test::plugin_sandbox sandbox_;
};

// Codes per the table: 0 for done, 1 for a failed operation, 2 for a wrong command line.
TEST_F(QorPack, ExitCodesSayDoneFailedOrWrongCommandLine) {
    ASSERT_EQ(build_demo().exit_code, 0);
    const std::string package = (dir() / "demo.plugin").string();
    const std::string test_key = plugin_test::test_public_key_path();
    std::string tampered = file_text(package);
    // Flips the low bit of the tenth byte from the end, inside the payload, so only the signature
    // check can notice.
    tampered[tampered.size() - 10] ^= 0x01;
    write_file(dir() / "tampered.plugin", tampered);
    write_file(dir() / "not_a_package", "just text");
    struct exit_case {
        strings arguments;
        int exit_code;
        std::string said;  // in standard output (code 0) or error
    };
    // Command-line mistakes come first with code 2, then runs that fail on files or keys with code
    // 1.
    const exit_case cases[] = {
        {{}, 2, "no command given"},
        {{"--help"}, 0, "qor-pack keygen DIR"},
        {{"pack", "x"}, 2, "unknown command \"pack\""},
        {{"verify", package}, 2, "verify needs --key"},
        {{"verify", "--key", test_key, package, package}, 2, "verify takes one file"},
        {{"build", "--key", test_key, "--name", "x", "--version", "1", "lib.so"}, 2, "build needs --out"},
        {{"build", "--kee", test_key}, 2, "build has no option \"--kee\""},
        {{"show", "--key", test_key, package}, 2, "show has no option \"--key\""},
        {{"verify", "--key", test_key, package}, 0, "good package demo_1.0"},
        {{"verify", "--key", test_key, (dir() / "tampered.plugin").string()}, 1,
         "the signature does not match"},
        {{"verify", "--key", (dir() / "notes.txt").string(), package}, 1, "holds no a public key"},
        {{"verify", "--key", test_key, (dir() / "missing.plugin").string()}, 1, "cannot open"},
        {{"show", package}, 0, "visible_name=Demo plugin\n"},
        {{"show", (dir() / "not_a_package").string()}, 1, "no zero byte ends the description"},
        {{"build", "--key", QOR_TEST_DATA_DIR "/plugin_test_private.pem", "--name", "x",
          "--version", "1", "--out", (dir() / "x.plugin").string(), (dir() / "gone.so").string()},
         1, "cannot open"},
        {{"build", "--key", test_key, "--name", "x", "--version", "1", "--out",
          (dir() / "x.plugin").string(), (dir() / "libdemo.so").string()},
         1, "holds no an unencrypted private key"},
    };
    for (const exit_case& c : cases) {
        const auto result = pack(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.said << "\n" << result.err;
        // A successful run is checked on standard output, any other on standard error.
        const std::string& said = c.exit_code == 0 ? result.out : result.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // None of the builds aimed at x.plugin left a file, including those that failed after opening
    // their key.
    EXPECT_FALSE(fs::exists(dir() / "x.plugin"));
}

TEST_F(QorPack, KeygenWritesAPrivatePairOnceAndItsPackagesVerify) {
    const fs::path keys = dir() / "keys";
    ASSERT_EQ(pack({"keygen", keys.string()}).exit_code, 0);
    struct stat status {};
    ASSERT_EQ(::stat((keys / "private.pem").c_str(), &status), 0);
    // The private key is readable and writable by its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A second keygen into the same folder refuses rather than replacing the pair.
    const auto again = pack({"keygen", keys.string()});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;

    // openssl prints the public key, whose size and exponent must be 4096 bits and 65537.
    const auto text = run_command({"openssl", "pkey", "-pubin", "-in", (keys / "public.pem").string(),
                                   "-text", "-noout"});
    EXPECT_NE(text.out.find("Public-Key: (4096 bit)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Exponent: 65537"), std::string::npos) << text.out;

    const std::string package = (dir() / "own.plugin").string();
    ASSERT_EQ(pack({"build", "--key", (keys / "private.pem").string(), "--name", "own", "--version",
                    "2", "--out", package, (dir() / "libdemo.so").string()})
                  .exit_code,
              0);
    EXPECT_EQ(pack({"verify", "--key", (keys / "public.pem").string(), package}).exit_code, 0);
    // The same package fails against the test key, so verification depends on the key given.
    EXPECT_EQ(pack({"verify", "--key", plugin_test::test_public_key_path(), package}).exit_code, 1);
}

// The description pairs of a package file, read here by the format's rules.
std::map<std::string, std::string> pairs_of(const std::string& description) {
    // Splits at each line feed; the key is the text before the first '=' and the value the rest, a
    // later key overwriting an earlier one. A line without '=' gives the whole line as both key
    // and value.
    std::map<std::string, std::string> pairs;
    std::size_t start = 0;
    while (start < description.size()) {
        const std::size_t end = description.find('\n', start);
        const std::string line = description.substr(start, end - start);
        pairs[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        start = end + 1;
    }
    return pairs;
}

TEST_F(QorPack, APackageVerifiesWithTheOpensslToolAndDecodesWithXz) {
    ASSERT_EQ(build_demo().exit_code, 0);
    const std::string package = file_text(dir() / "demo.plugin");
    // The first zero byte ends the description, and the payload is everything after it.
    const std::size_t zero = package.find('\0');
    const std::string payload = package.substr(zero + 1);
    auto pairs = pairs_of(package.substr(0, zero));
    std::string signature = pairs.at("signature");
    // The signature pair is removed because it is not part of the signed text.
    pairs.erase("signature");
    EXPECT_EQ(pairs.at("lib"), "libdemo.so");
    EXPECT_EQ(pairs.at("flavor"), "linux");

    // Signed text: the other pairs in key order, a zero byte, the payload.
    std::string signed_bytes;
    // std::map iterates in key order, which gives the order the signed text needs.
    for (const auto& [key, value] : pairs) signed_bytes += key + "=" + value + "\n";
    signed_bytes += '\0';
    signed_bytes += payload;
    write_file(dir() / "signed.bin", signed_bytes);
    // The description holds the signature in base64; openssl needs the raw bytes.
    write_file(dir() / "signature.bin", xstd::decode_base64(signature));
    write_file(dir() / "payload.lzma", payload);

    const auto digest =
        run_command({"openssl", "dgst", "-sha512", "-binary", (dir() / "signed.bin").string()});
    // verifyrecover with PKCS#1 padding returns the data the signature was made over, using only
    // the public key.
    const auto recovered = run_command(
        {"openssl", "pkeyutl", "-verifyrecover", "-pubin", "-inkey",
         plugin_test::test_public_key_path(), "-in", (dir() / "signature.bin").string(), "-pkeyopt",
         "rsa_padding_mode:pkcs1"});
    ASSERT_EQ(digest.exit_code, 0) << digest.err;
    ASSERT_EQ(recovered.exit_code, 0) << recovered.err;
    EXPECT_EQ(digest.out.size(), 64u);
    // The recovered bytes equal the bare 64-byte SHA-512 digest, with no prefix around it.
    EXPECT_EQ(recovered.out, digest.out);

    // The head announces the real size, which xz reads and checks.
    std::uint64_t announced = 0;
    // In the .lzma head, one properties byte and four dictionary bytes come first; bytes 5 to 12
    // hold the uncompressed size, little-endian, so the loop starts at the most significant byte.
    for (int i = 7; i >= 0; --i) announced = announced << 8 | static_cast<unsigned char>(payload[5 + i]);
    const auto decoded =
        run_command({"xz", "--format=lzma", "-d", "-c", (dir() / "payload.lzma").string()});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    // xz decoded exactly the announced number of bytes.
    EXPECT_EQ(decoded.out.size(), announced);
    // Both packed files show up whole in the decoded payload.
    EXPECT_NE(decoded.out.find(std::string(20000, 'L') + "end"), std::string::npos);
    EXPECT_NE(decoded.out.find("some notes"), std::string::npos);
}

}  // namespace
