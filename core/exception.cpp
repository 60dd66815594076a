/*
 * Maps numeric error codes to printf-style message templates, and builds exception objects whose
 * description is the template formatted with the caller's arguments. Lookups go through find_code,
 * a linear scan of code_table. An unknown code gets a text that names the code. Each exception
 * owns a copy of the exception it wraps, made through clone, so copying an exception copies the
 * whole chain and full_text can print it innermost first.
 */
#include "core/exception.h"

#include <array>
#include <utility>

namespace mirn {
namespace {

// One code and its message template. The template's conversions decide which arguments the caller
// must pass; for example, 22017 takes a text, a number and a text.
struct code_entry {
    int code;
    const char* text;
};

// Searched front to back. The entries run in ranges that share a subject, such as 22xxx for
// connections and SSL, and 24xxx for threads and semaphores.
constexpr std::array code_table{
    code_entry{20000, ""},
    code_entry{20001, "system error: unknown error (%s, %d)"},
    code_entry{20002, "function not implemetned"},
    code_entry{20003, "pre/postcondition failed: %s"},
    code_entry{20004, "runtime error: %s"},
    code_entry{20005, "exception thrown in %s:%d:%s"},
    code_entry{20006, "'%s' thrown in %s:%d:%s '%s'"},
    code_entry{22001, "client is already connected"},
    code_entry{22002, "wrong first line string - error %d, buf '%s'"},
    code_entry{22003, "failed to create socket"},
    code_entry{22004, "failed to create new SSL context"},
    code_entry{22005, "failed to use the certificate file '%s'"},
    code_entry{22006, "failed to use the private key file '%s'"},
    code_entry{22007, "private key does not match certificate"},
    code_entry{22008, "failed to set default verify locations"},
    code_entry{22009, "failed to create new SSL connection handle"},
    code_entry{22010, "failed to connect to server (SSL connection failed)"},
    code_entry{22011, "failed to connect to server (server authentication failed - maybe bad trusted CA file)"},
    code_entry{22012, "bad address '%s' or name resolving does not work"},
    code_entry{22013, "call not exists"},
    code_entry{22014, "call canceled"},
    code_entry{22015, "broken connection"},
    code_entry{22016, "client already stopped"},
    code_entry{22017, "socket function %s failed with error code %d, reason: %s"},
    code_entry{22018, "SSL function %s failed with reason '%s'"},
    code_entry{22019, "unknown socket type %d"},
    code_entry{22020, "rpt handshake error"},
    code_entry{22021, "polling system function %s failed with error code %d"},
    code_entry{22023, "remote peer did not send certificate"},
    code_entry{22024, "remote peer certificate check failed with error code %ld"},
    code_entry{22025, "SSL connection function %s failed with error %s"},
    code_entry{22301, "failed to start srptserver"},
    code_entry{23002, "tokenizing zero length string"},
    code_entry{23003, "trying to get %d characters from string size with size %d"},
    code_entry{23101, "wrong month - must be between 1 and 12 (%d)"},
    code_entry{23102, "wrong day - must be between 1 and 27, 28, 30, 31 - depends on the month (%d %d)"},
    code_entry{23151, "failed to create new date object"},
    code_entry{23152, "failed to set new month to date object"},
    code_entry{23153, "failed to set new day to date object"},
    code_entry{23154, "failed to parse date from string"},
    code_entry{24001, "system error: too many threads, try again (_beginthread, %d)"},
    code_entry{24002, "system error: invalid stack argument (_beginthread, %d)"},
    code_entry{24003, "system error: %s (%s, %d)"},
    code_entry{24004, "thread has already been detached"},
    code_entry{24701, "failed to create new semaphore"},
    code_entry{24702, "failed to create new semaphore from existing semaphore"},
    code_entry{24703, "failed to destroy semaphore"},
    code_entry{24704, "failed to wait for semaphore for maximum of %d sec and %d usec"},
    code_entry{24705, "failed to wait for semaphore"},
    code_entry{24706, "failed to post semaphore"},
    code_entry{24707, "failed to create new semaphore lock"},
    code_entry{24708, "failed to destroy semaphore lock"},
    code_entry{24709, "failed to create new thread"},
    code_entry{24710, "failed to synchronize thread"},
    code_entry{25001, "odbc function %s failed: %s"},
    code_entry{25002, "sql environment handle allocation failure"},
    code_entry{25003, "sql database connection handle allocation failure"},
    code_entry{25004, "sql statement handle allocation failure"},
    code_entry{25005, "sql set environment failure"},
    code_entry{25006, "column with name %s not found"},
    code_entry{25007, "column %d could not be got because recordset has only %d rows"},
    code_entry{25008, "already at the end of SQL result set"},
    code_entry{25009, "function is not implemented in child class"},
    code_entry{25010, "unknown format of second interval %s"},
    code_entry{25011, "new string size is %d and is bigger then max size %d"},
    code_entry{25012, "unknown format of timestamp %s"},
    code_entry{25013, "Connection to DB Server failed: %s"},
    code_entry{26001, "can not increase reference count - object has been deleted"},
    code_entry{26002, "can not decrease reference count - object has been deleted"},
    code_entry{26003, "system function %s failed"},
    code_entry{26004, "wrong date time format - supported YYYY-MM-DD HH:MM:SS"},
};

// Serves as the description pattern for codes missing from the table, formatted with the code
// itself. It is also what exception_template returns for such codes.
constexpr const char* unknown_code_template = "no exception description found for code %d";

// Descriptions are bounded like the original 1,024-byte formatting buffer.
constexpr std::size_t description_limit = 1023;

const code_entry* find_code(int code) {
    for (const auto& entry : code_table) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// A known code formats its own template with args. Otherwise args are ignored and the code itself
// fills unknown_code_template, so code 12345 gives "no exception description found for code
// 12345".
std::string describe(int code, std::initializer_list<printf_arg> args) {
    if (const code_entry* entry = find_code(code)) {
        return printf_format(entry->text, std::span(args.begin(), args.size()), description_limit);
    }
    const printf_arg own_code[] = {code};
    return printf_format(unknown_code_template, own_code, description_limit);
}

}  // namespace

// Returns the unformatted template and never null: unknown codes get unknown_code_template, so use
// exception_code_known to tell the two cases apart.
const char* exception_template(int code) {
    const code_entry* entry = find_code(code);
    return entry ? entry->text : unknown_code_template;
}

bool exception_code_known(int code) { return find_code(code) != nullptr; }

// The inner exception is copied through its virtual clone, so the new object never points at the
// caller's object. A derived type keeps its dynamic type when it overrides clone.
exception::exception(std::string where, int code, const exception* inner,
                     std::initializer_list<printf_arg> args)
    : where_(std::move(where)),
      code_(code),
      description_(describe(code, args)),
      inner_(inner ? inner->clone() : nullptr) {}

// Fixed to code 20006, whose template takes five arguments in this order: class name, file, line,
// function and message. where_ falls back to an empty string when function is null.
exception::exception(const char* class_name, const char* file, int line, const char* function,
                     const char* message)
    : where_(function ? function : ""),
      code_(20006),
      description_(describe(20006, {class_name, file, line, function, message})) {}

// Deep copy: the inner chain is cloned level by level, because clone itself uses this constructor.
exception::exception(const exception& other)
    : std::exception(other),
      where_(other.where_),
      code_(other.code_),
      description_(other.description_),
      inner_(other.inner_ ? other.inner_->clone() : nullptr) {}

exception& exception::operator=(const exception& other) {
    if (this != &other) {
        where_ = other.where_;
        code_ = other.code_;
        description_ = other.description_;
        // Reassigning the unique pointer releases the old inner chain once the new clone exists.
        inner_ = other.inner_ ? other.inner_->clone() : nullptr;
    }
    return *this;
}

exception::~exception() = default;

std::unique_ptr<exception> exception::clone() const { return std::make_unique<exception>(*this); }

const exception* exception::inner() const { return inner_.get(); }

// Follows inner() links to the deepest wrapped exception; returns *this when nothing is wrapped.
const exception& exception::innermost() const {
    const exception* e = this;
    while (e->inner()) e = e->inner();
    return *e;
}

const std::string& exception::where() const { return where_; }

int exception::code() const { return code_; }

const std::string& exception::description() const { return description_; }

std::string exception::full_text() const {
    std::string text;
    // The recursion puts the innermost exception first, one line per level in code:description
    // form. A 20004 runtime error wrapping a broken connection reads "22015:broken connection",
    // then "20004:runtime error: ...".
    if (inner_) text = inner_->full_text() + "\n";
    return text + std::to_string(code_) + ":" + description_;
}

}  // namespace mirn
