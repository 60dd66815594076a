#pragma once
// mirn::exception: an error with a numeric code from the library's code table,
// a description formatted from that code's template, the throwing function's
// name and an optional copy of the exception that caused it.

#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/printf_format.h"

namespace mirn {

// The message template of `code` ("no exception description found for code %d"
// for a code outside the table).
const char* exception_template(int code);
bool exception_code_known(int code);

class exception : public std::exception {
public:
    // where: the throwing function; inner: the cause (copied) or null;
    // args: the values for the code's template.
    exception(std::string where, int code, const exception* inner,
              std::initializer_list<printf_arg> args = {});
    exception(const exception& other);
    exception& operator=(const exception& other);
    ~exception() override;

    virtual std::unique_ptr<exception> clone() const;
    virtual const exception* inner() const;
    virtual const exception& innermost() const;
    virtual const std::string& where() const;
    virtual int code() const;
    virtual const std::string& description() const;
    // One line per exception of the chain, the innermost first: "code:description".
    virtual std::string full_text() const;

    const char* what() const noexcept override { return description_.c_str(); }

protected:
    // The form of the named "_e" classes: code 20006, described by the class
    // name, the source location, the function and the class's fixed message.
    exception(const char* class_name, const char* file, int line, const char* function,
              const char* message);

private:
    std::string where_;
    int code_;
    std::string description_;
    std::unique_ptr<exception> inner_;
};

}  // namespace mirn

// Declares a named exception class with code 20006 and a fixed message.
#define MIRN_DECLARE_EXCEPTION(name, message)                                   \
    class name : public ::mirn::exception {                                     \
    public:                                                                     \
        name(const char* file, int line, const char* function)                  \
            : ::mirn::exception(#name, file, line, function, message) {}        \
        ~name() override = default;                                             \
    }

// Throws the named exception class `cls` from the function named `function`.
#define MIRN_THROW_NAMED(cls, function) throw cls(__FILE__, __LINE__, function)

// Throws code 20005 ("exception thrown in %s:%d:%s") from `function`.
#define MIRN_THROW_LOCATION(function) \
    throw ::mirn::exception(function, 20005, nullptr, {__FILE__, __LINE__, function})

namespace xstd {

// The keyed error of the xstd helpers: a plain value, caught only by
// catch-all handlers.
struct exception {
    std::string message;   // "Decode error"
    std::string key;       // "/xstd/base64/decode"
    std::string function;  // "base64_char"
    std::string file;
    int line = 0;
};

}  // namespace xstd
