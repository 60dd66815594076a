#pragma once
// A buffered file opened for reading, writing or appending, which reports its
// failures only when asked to.

#include <cstddef>
#include <cstdio>
#include <string>

namespace mirn {

class xfile {
public:
    enum mode_value { mode_read = 0, mode_write = 1, mode_append = 2 };

    // Opens `name` as "rb" (mode 0), "wb" (1) or "ab" (2). Another mode, or a
    // failed open, leaves the object without a file; with throw_on_error set
    // that throws the plain int 1.
    xfile(std::string name, int mode, bool throw_on_error);
    // Closes the file; every failure is swallowed.
    ~xfile();

    xfile(const xfile&) = delete;
    xfile& operator=(const xfile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    const std::string& name() const { return name_; }
    int mode() const { return mode_; }

    // One block write. A short write or no open file throws code 20005
    // ("mirn::xfile::write") with throw_on_error set, else does nothing more.
    void write(const void* bytes, std::size_t count);
    void write(const std::string& bytes);
    // `line` followed by "\r\n".
    void write_line(const std::string& line);
    // A failed close throws code 20005 ("mirn::xfile::close") with
    // throw_on_error set. The file is gone afterwards either way.
    void close();

private:
    std::FILE* file_ = nullptr;
    bool throw_on_error_;
    std::string name_;
    int mode_;
};

}  // namespace mirn
