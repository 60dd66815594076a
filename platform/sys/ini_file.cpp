/*
 * Parses INI text in one pass into a vector of sections, each with an ordered entry list and a map
 * from lower-cased key to position. Lookups trim and lower-case the asked name, then go through
 * section_index_ and the section's own index. load checks the opened file before reading it whole
 * and handing the text to parse. Every problem goes through report, which counts all of them but
 * keeps only the first max_kept_problems.
 */
#include "platform/sys/ini_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/sys/file_descriptor.h"
#include "platform/sys/leading_integer.h"

namespace sys {
namespace {

// Newline is not among these because parse already cuts lines at '\n'; a '\r' left by CRLF endings
// is trimmed here.
constexpr std::string_view blanks = " \t\r\v\f";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // Example: "  a b \r" has first 2 and last non-blank 4, giving length 3 and "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Only one pair is removed, and only when both ends hold the same quote. "'x'" gives x, a mixed
// pair stays as written, and a lone quote is kept because the size must be at least 2.
std::string_view without_quotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string error_text(int error) { return std::generic_category().message(error); }

}  // namespace

// Builds the sections of one file line by line.
class ini_file::parser {
public:
    explicit parser(ini_file& file) : file_(file) {}

    void line(std::size_t number, std::string_view raw) {
        if (raw.find('\0') != std::string_view::npos) {
            file_.report(number, "the line holds a NUL byte");
            return;
        }
        const std::string_view text = trimmed(raw);
        if (text.empty() || text.front() == ';' || text.front() == '#') return;
        if (text.front() == '[') {
            header(number, text);
            return;
        }
        entry_line(number, text);
    }

private:
    void header(std::size_t number, std::string_view text) {
        // Text after the first ']' is ignored, so "[A] junk" names section A.
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            file_.report(number, "section header without ']'");
            // With current_ at no_section, every entry until the next good header is reported with
            // this line's number instead of landing in the previous section.
            current_ = no_section;
            damaged_header_line_ = number;
            return;
        }
        const std::string_view name = trimmed(text.substr(1, close - 1));
        const std::string key = lower_ascii(name);
        // try_emplace adds an index only for a new lower-cased name. "[Main]" and a later "[MAIN]"
        // therefore share one section that keeps the first spelling.
        auto [found, added] = file_.section_index_.try_emplace(key, file_.sections_.size());
        if (added) file_.sections_.push_back(section_data{std::string(name), {}, {}});
        current_ = found->second;
    }

    void entry_line(std::size_t number, std::string_view text) {
        // The first '=' splits the line, so "a=b=c" has key a and value "b=c".
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            file_.report(number, "no '=' in the entry");
            return;
        }
        const std::string_view name = trimmed(text.substr(0, equals));
        if (name.empty()) {
            file_.report(number, "entry without a key");
            return;
        }
        if (current_ == no_section) {
            file_.report(number, damaged_header_line_ == 0
                                     ? std::string("entry before the first section")
                                     : "entry under the damaged section header of line " +
                                           std::to_string(damaged_header_line_));
            return;
        }
        section_data& section = file_.sections_[current_];
        // The key maps to the position the entry is about to take; a rejected duplicate adds
        // nothing, keeping index and entries in step.
        const auto [found, added] = section.index.try_emplace(lower_ascii(name),
                                                              section.entries.size());
        if (!added) {
            file_.report(number, "repeated key '" + std::string(name) + "' in section '" +
                                     section.name + "': the first one counts");
            return;
        }
        // Trimming comes before unquoting, so blanks inside quotes survive: "k = ' x '" gives " x
        // ".
        const std::string_view value = without_quotes(trimmed(text.substr(equals + 1)));
        section.entries.push_back(entry{std::string(name), std::string(value)});
    }

    static constexpr std::size_t no_section = static_cast<std::size_t>(-1);
    ini_file& file_;
    std::size_t current_ = no_section;
    std::size_t damaged_header_line_ = 0;  // 0: no damaged header seen since the last good one
};

ini_file ini_file::parse(std::string_view text) {
    ini_file file;
    parser lines(file);
    // A UTF-8 byte order mark is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t number = 0;
    // A final newline ends the loop without an extra empty line, and text without one still yields
    // its last line.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.line(++number, text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return file;
}

ini_file ini_file::load(const std::string& path) {
    ini_file unreadable;
    const file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            unreadable.found_ = false;
        } else {
            unreadable.report(0, "cannot open '" + path + "': " + error_text(errno));
        }
        return unreadable;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        unreadable.report(0, "cannot read '" + path + "': " + error_text(errno));
        return unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        unreadable.report(0, "'" + path + "' is not a regular file");
        return unreadable;
    }
    if (static_cast<std::size_t>(info.st_size) > max_file_bytes) {
        unreadable.report(0, "'" + path + "' is larger than " + std::to_string(max_file_bytes) +
                                 " bytes");
        return unreadable;
    }
    // The buffer is sized from fstat and filled until full or end of file, retrying EINTR; resize
    // trims it if the file shrank.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            unreadable.report(0, "cannot read '" + path + "': " + error_text(errno));
            return unreadable;
        }
        if (got == 0) break;  // the file shrank while being read
        have += static_cast<std::size_t>(got);
    }
    text.resize(have);
    return parse(text);
}

std::string ini_file::read_string(std::string_view section, std::string_view key,
                                  std::string_view default_value) const {
    // A present key returns its stored value even when empty. Only the default loses trailing
    // blanks, so "   " gives "".
    if (const entry* found = find_entry(section, key)) return found->value;
    const std::size_t end = default_value.find_last_not_of(blanks);
    return std::string(default_value.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

int ini_file::read_int(std::string_view section, std::string_view key, int default_value) const {
    const entry* found = find_entry(section, key);
    // An empty value counts as missing, but "abc" still gives 0.
    if (found == nullptr || found->value.empty()) return default_value;
    return leading_integer(found->value);
}

bool ini_file::has_section(std::string_view section) const {
    return find_section(section) != nullptr;
}

bool ini_file::has_key(std::string_view section, std::string_view key) const {
    return find_entry(section, key) != nullptr;
}

std::vector<std::string> ini_file::section_names() const {
    std::vector<std::string> names;
    for (const section_data& section : sections_) names.push_back(section.name);
    return names;
}

std::vector<std::string> ini_file::key_names(std::string_view section) const {
    std::vector<std::string> names;
    if (const section_data* found = find_section(section)) {
        for (const entry& e : found->entries) names.push_back(e.name);
    }
    return names;
}

const ini_file::section_data* ini_file::find_section(std::string_view name) const {
    // Queries are trimmed and lower-cased like names during parsing, so " main " finds [Main].
    const auto found = section_index_.find(lower_ascii(trimmed(name)));
    return found == section_index_.end() ? nullptr : &sections_[found->second];
}

const ini_file::entry* ini_file::find_entry(std::string_view section, std::string_view key) const {
    const section_data* in = find_section(section);
    if (in == nullptr) return nullptr;
    const auto found = in->index.find(lower_ascii(trimmed(key)));
    return found == in->index.end() ? nullptr : &in->entries[found->second];
}

void ini_file::report(std::size_t line, std::string what) {
    ++problem_count_;
    // Counting goes on past the limit, so problem_count shows how many were dropped.
    if (problems_.size() < max_kept_problems) problems_.push_back({line, std::move(what)});
}

}  // namespace sys
