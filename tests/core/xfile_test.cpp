/*
 * Exercises mirn::xfile on real files in a scratch directory and on /dev/full, which opens but
 * fails every write. One test checks what reaches the disk: raw bytes, lines ending in CR LF, an
 * append after reopening, and truncation when write mode reopens. The others check failures: a
 * failed open or unknown mode throws a plain int 1, and a failed write or close throws code 20005
 * naming its function, both only when the third argument is true. With false, the same failures
 * pass silently and writes without a file do nothing.
 */
#include "core/xfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "util_test_support.h"

namespace {

using qor_test::location_thrown;

// Reads in binary mode so the embedded NUL and the CR LF come back byte for byte as written.
std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(XfileTest, WritesBytesAndCrLfLinesThenAppends) {
    qor_test::scratch_directory dir("xfile");
    const std::string name = dir / "out.log";
    {
        mirn::xfile file(name, mirn::xfile::mode_write, true);
        ASSERT_TRUE(file.is_open());
        file.write("ab\0c", 4);
        file.write_line("line");
    }
    {
        mirn::xfile file(name, mirn::xfile::mode_append, true);
        file.write(std::string("more"));
        file.close();
        EXPECT_FALSE(file.is_open());
        file.close();  // closing twice is harmless
    }
    // The length must be given because the literal holds a NUL: 4 bytes of "ab\0c", 4 of "line", 2
    // of "\r\n" and 4 of "more" make 14.
    EXPECT_EQ(contents(name), std::string("ab\0cline\r\nmore", 14));
    mirn::xfile truncating(name, mirn::xfile::mode_write, true);
    truncating.close();
    EXPECT_EQ(contents(name), "");
}

TEST(XfileTest, FailedOpenOrUnknownModeThrowsPlainIntOneOnlyWhenAsked) {
    qor_test::scratch_directory dir("xfile");
    const struct {
        std::string name;
        int mode;
    } cases[] = {
        {dir / "missing.txt", mirn::xfile::mode_read},
        {dir / "no/such/dir.txt", mirn::xfile::mode_write},
        {dir / "fine.txt", 3},
        {dir / "fine.txt", -1},
    };
    for (const auto& c : cases) {
        try {
            mirn::xfile file(c.name, c.mode, true);
            ADD_FAILURE() << "no error for " << c.name << " mode " << c.mode;
        } catch (int code) {
            EXPECT_EQ(code, 1);
        }
        mirn::xfile quiet(c.name, c.mode, false);
        EXPECT_FALSE(quiet.is_open());
        quiet.write_line("dropped");  // does nothing without a file
    }
}

TEST(XfileTest, WriteFailuresThrowCode20005OnlyWhenAsked) {
    qor_test::scratch_directory dir("xfile");
    const std::string existing = dir / "existing.txt";
    std::ofstream(existing) << "x";
    // 1 << 20 is 1048576 bytes, against the 8 bytes below that stay in the buffer until close.
    const std::string big(1 << 20, 'x');

    mirn::xfile read_only(existing, mirn::xfile::mode_read, true);
    EXPECT_EQ(location_thrown([&] { read_only.write(big); }), "mirn::xfile::write");

    mirn::xfile full("/dev/full", mirn::xfile::mode_write, true);
    EXPECT_EQ(location_thrown([&] { full.write(big); }), "mirn::xfile::write");

    mirn::xfile closed(existing, mirn::xfile::mode_append, true);
    closed.close();
    EXPECT_EQ(location_thrown([&] { closed.write("x", 1); }), "mirn::xfile::write");

    mirn::xfile quiet("/dev/full", mirn::xfile::mode_write, false);
    EXPECT_NO_THROW(quiet.write(big));
}

TEST(XfileTest, FailedCloseThrowsCode20005AndTheDestructorSwallowsIt) {
    mirn::xfile full("/dev/full", mirn::xfile::mode_write, true);
    full.write("buffered", 8);  // fits the buffer; the flush on close fails
    EXPECT_EQ(location_thrown([&] { full.close(); }), "mirn::xfile::close");
    EXPECT_FALSE(full.is_open());

    // The destructor meets the same failed flush as close above, and the exception must not leave
    // it.
    EXPECT_NO_THROW({
        mirn::xfile destroyed("/dev/full", mirn::xfile::mode_write, true);
        destroyed.write("buffered", 8);
    });
}

}  // namespace
