/*
 * Checks xstd::auto_lib and xstd::get_proc on a sample shared library that each test copies into
 * the lib folder of its own scratch directory, which then becomes the current directory. The
 * exported qor_sample_load_directory is expected to give the working directory seen while loading,
 * which shows whether the change-directory flag moved into the library's folder. Failed loads and
 * lookups must throw with the right code and location, and must leave the working directory as it
 * was.
 */
#include "core/auto_lib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/exception.h"
#include "util_test_support.h"

namespace {

namespace fs = std::filesystem;
using qor_test::location_thrown;

using answer_function = int (*)();
using directory_function = const char* (*)();

// Each test loads its own copy of the sample library, so that its load-time
// initialiser runs again.
class AutoLibTest : public ::testing::Test {
protected:
    // The lib folder must exist before the copy, and the directory change comes last, so the
    // relative path in the change-directory test resolves inside the scratch directory.
    void SetUp() override {
        fs::create_directory(dir_.path() / "lib");
        fs::copy_file(QOR_SAMPLE_LIBRARY, library_);
        fs::current_path(dir_.path());
    }
    // Puts back the directory saved at construction, so a test's change of directory does not
    // carry over to the next test.
    void TearDown() override { fs::current_path(saved_); }

    std::string load_directory(const xstd::auto_lib& lib) {
        return reinterpret_cast<directory_function>(
            xstd::get_proc(lib, "qor_sample_load_directory"))();
    }

    fs::path saved_ = fs::current_path();
    qor_test::scratch_directory dir_{"autolib"};
    // Built from dir_, so it must stay declared after dir_, since members are initialised in
    // declaration order.
    std::string library_ = dir_ / "lib/libsample.so";
};

TEST_F(AutoLibTest, LoadsTheLibraryAndFindsItsFunctions) {
    xstd::auto_lib lib(library_, false);
    ASSERT_NE(lib.handle(), nullptr);
    auto answer = reinterpret_cast<answer_function>(xstd::get_proc(lib, "qor_sample_answer"));
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(load_directory(lib), fs::canonical(dir_.path()).string());
}

TEST_F(AutoLibTest, ChangeDirectoryFlagLoadsInTheLibrarysDirectoryAndRestoresIt) {
    const std::string before = fs::current_path().string();
    xstd::auto_lib lib("lib/libsample.so", true);  // relative to the current directory
    EXPECT_EQ(load_directory(lib), fs::canonical(dir_.path() / "lib").string());
    EXPECT_EQ(fs::current_path().string(), before);
}

TEST_F(AutoLibTest, MissingSymbolThrowsCode20005NamingGetProc) {
    xstd::auto_lib lib(library_, false);
    try {
        xstd::get_proc(lib, "qor_no_such_symbol");
        // Reached only when get_proc returns instead of throwing.
        ADD_FAILURE() << "symbol found";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20005);
        EXPECT_EQ(e.where(), "xstd::get_proc");
        ASSERT_NE(e.inner(), nullptr);
        EXPECT_NE(e.inner()->description().find("qor_no_such_symbol"), std::string::npos);
    }
}

TEST_F(AutoLibTest, FailedLoadThrowsCode20005NamingTheConstructor) {
    std::ofstream(dir_ / "lib/not_a_library.so") << "plain text";
    const std::string before = fs::current_path().string();
    const struct {
        std::string file;
        bool change_directory;
    } cases[] = {
        {dir_ / "lib/missing.so", false},
        {dir_ / "lib/not_a_library.so", false},
        {dir_ / "lib/not_a_library.so", true},
        {dir_ / "no_dir/missing.so", true},
        {"libqor_no_such_library.so", true},
    };
    for (const auto& c : cases) {
        // Every case must throw from the constructor, and even the cases that asked for a change
        // of directory must end with the working directory back at `before`.
        EXPECT_EQ(location_thrown([&] { xstd::auto_lib lib(c.file, c.change_directory); }),
                  "xstd::auto_lib::auto_lib")
            << c.file;
        EXPECT_EQ(fs::current_path().string(), before) << c.file;
    }
}

}  // namespace
