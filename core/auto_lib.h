#pragma once
// A shared library loaded for the lifetime of an object, and symbol lookup in
// it. Failures throw code 20005 with the loader's reason as the cause.

#include <string>

namespace xstd {

class auto_lib {
public:
    // Loads `file`. With change_directory set, the current directory is the
    // library's own directory while it loads (its initialisers see it) and is
    // restored afterwards; loads that do so are serialised with each other.
    auto_lib(const std::string& file, bool change_directory);
    ~auto_lib();

    auto_lib(const auto_lib&) = delete;
    auto_lib& operator=(const auto_lib&) = delete;

    void* handle() const { return handle_; }
    const std::string& file() const { return file_; }

private:
    std::string file_;
    void* handle_;
};

// The address of `symbol` in `library`; throws code 20005 when it is missing.
void* get_proc(const auto_lib& library, const std::string& symbol);

}  // namespace xstd
