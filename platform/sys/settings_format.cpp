/*
 * Turns the settings text into a tree of sections and back. parse_settings runs a fresh
 * settings_parser over the text, one line-feed-ended line at a time, sending headers and value
 * lines to their own steps. It records a numbered problem for each line it rejects and keeps every
 * value it could take. serialise_settings writes the tree in map order, with paths, names and
 * string data passed through escape_setting_text and binary data as lowercase hexadecimal, so
 * parsing its output gives the same tree.
 */
#include "platform/sys/settings_format.h"

#include <cstdio>
#include <utility>

namespace mirn::sys {
namespace {

// Digits are written in lowercase, but hex_value also takes uppercase, so a hand-edited
// "binary:FF" still loads and is written back in lowercase.
constexpr char hex_digits[] = "0123456789abcdef";
constexpr std::string_view binary_tag = "binary";
constexpr std::string_view string_tag = "string";
constexpr std::string_view dword_tag = "dword";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

// '%' starts an escape, '=' ends a value name, and '[' or '#' at the start of a line marks a
// header or a comment; escaping them everywhere keeps every split unambiguous. ':' is not escaped:
// the type runs up to the first ':' after '=', and no type tag holds one, so names and data may.
bool must_escape(unsigned char b) {
    return is_control(b) || b == '%' || b == '=' || b == '[' || b == ']' || b == '#';
}

void append_hex_byte(std::string& out, unsigned char b) {
    out += hex_digits[b >> 4];
    out += hex_digits[b & 0x0F];
}

std::string hex_encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) append_hex_byte(out, static_cast<unsigned char>(c));
    return out;
}

bool hex_decode(std::string_view text, std::string& bytes) {
    // An odd length cannot be whole bytes, so "abc" is rejected; "" decodes to an empty value.
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = hex_value(text[i]);
        int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool parse_dword(std::string_view text, std::uint32_t& number) {
    // Ten digits cover every 32-bit number and stay far below 2^64, so the loop cannot overflow,
    // and the range check then rejects 4294967296 to 9999999999. Leading zeros count toward the
    // ten, so "0000000007" reads as 7.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return false;
    number = static_cast<std::uint32_t>(value);
    return true;
}

// A name as quoted in a problem: escaped and cut to a readable length.
std::string shown(std::string_view bytes) {
    // The cut is made on raw bytes before escaping, so the quoted text can reach 120 characters
    // when every byte needs a '%' escape.
    constexpr std::size_t limit = 40;
    std::string text(1, '\'');
    text += escape_setting_text(bytes.substr(0, limit));
    if (bytes.size() > limit) text += "...";
    text += '\'';
    return text;
}

// Reads the file line by line into a tree, collecting a problem for every line
// it cannot take.
class settings_parser {
public:
    parsed_settings run(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            ++line_number_;
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                problem("the last line has no line feed (the file was cut short?); it is skipped");
                break;
            }
            take_line(text.substr(start, end - start));
            start = end + 1;
        }
        return std::move(result_);
    }

private:
    void take_line(std::string_view line) {
        // Control bytes are checked before the comment test, so a comment holding one is reported
        // too. A carriage return counts, so every line of a file with CR LF endings is rejected. A
        // header with such a byte drops the current section, so the values after it do not join
        // the previous one.
        for (std::size_t i = 0; i < line.size(); ++i) {
            auto b = static_cast<unsigned char>(line[i]);
            if (is_control(b)) {
                char what[80];
                std::snprintf(what, sizeof what, "raw control byte 0x%02x in column %zu", b, i + 1);
                problem(what);
                if (line.front() == '[') lose_section();
                return;
            }
        }
        if (line.empty() || line.front() == '#') return;
        if (line.front() == '[') {
            take_header(line);
        } else {
            take_value(line);
        }
    }

    void take_header(std::string_view line) {
        std::string path;
        if (line.size() < 2 || line.back() != ']') {
            problem("section header does not end with ']'");
        } else if (line.substr(1, line.size() - 2).find(']') != std::string_view::npos) {
            problem("section name holds an unescaped ']'");
        } else if (!unescape_setting_text(line.substr(1, line.size() - 2), path)) {
            problem("section name holds a '%' that is not followed by two hexadecimal digits");
        } else {
            // A repeated header points section_ at the existing section, so its values join the
            // earlier ones. Because std::map nodes never move as the tree grows, the pointer stays
            // valid.
            if (result_.tree.contains(path)) {
                problem("section " + shown(path) + " appears again; its values are merged");
            }
            section_ = &result_.tree[path];
            return;
        }
        // Every rejected header ends here, so the values under it are reported instead of joining
        // the section above.
        lose_section();
    }

    void take_value(std::string_view line) {
        if (!section_) {
            // damaged_header_line_ is still 0 only while no header has failed, which tells values
            // before any header from values under a rejected one.
            problem(damaged_header_line_ == 0
                        ? std::string("value before the first section header")
                        : "value under the damaged section header of line " +
                              std::to_string(damaged_header_line_));
            return;
        }
        // Names never hold a raw '=', so the first one ends the name and any later ones belong to
        // the data.
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem("line is neither a section header nor name=type:value");
            return;
        }
        std::string name;
        if (!unescape_setting_text(line.substr(0, equals), name)) {
            problem("value name holds a '%' that is not followed by two hexadecimal digits");
            return;
        }
        std::string_view typed = line.substr(equals + 1);
        std::size_t colon = typed.find(':');
        if (colon == std::string_view::npos) {
            problem("value " + shown(name) + " has no type (binary:, string: or dword:)");
            return;
        }
        setting_value value;
        // The value is parsed before the duplicate check, so a malformed duplicate is reported for
        // its format rather than as a duplicate.
        if (!take_typed(typed.substr(0, colon), typed.substr(colon + 1), value, name)) return;
        if (section_->contains(name)) {
            problem("value name " + shown(name) +
                    " appears twice in the section; the first is kept");
            return;
        }
        section_->emplace(std::move(name), std::move(value));
    }

    bool take_typed(std::string_view type, std::string_view data, setting_value& value,
                    const std::string& name) {
        if (type == binary_tag) {
            value.type = setting_type::binary;
            if (hex_decode(data, value.bytes)) return true;
            problem("binary value " + shown(name) + " is not pairs of hexadecimal digits");
        } else if (type == string_tag) {
            value.type = setting_type::string;
            if (unescape_setting_text(data, value.bytes)) return true;
            problem("string value " + shown(name) +
                    " holds a '%' that is not followed by two hexadecimal digits");
        } else if (type == dword_tag) {
            value.type = setting_type::dword;
            if (parse_dword(data, value.number)) return true;
            problem("dword value " + shown(name) + " is not a decimal number up to 4294967295");
        } else {
            problem("value " + shown(name) + " has the unknown type " + shown(type));
        }
        return false;
    }

    // The values that follow a damaged header belong to no known section.
    void lose_section() {
        section_ = nullptr;
        damaged_header_line_ = line_number_;
    }

    void problem(std::string what) { result_.problems.push_back({line_number_, std::move(what)}); }

    parsed_settings result_;
    std::size_t line_number_ = 0;
    settings_section* section_ = nullptr;  // the section of the last valid header
    std::size_t damaged_header_line_ = 0;
};

// The inverse of take_value: the dword 7 named "a=b" is written as a%3db=dword:7 and a line feed.
void append_value_line(std::string& out, const std::string& name, const setting_value& value) {
    out += escape_setting_text(name);
    out += '=';
    switch (value.type) {
        case setting_type::binary:
            out += binary_tag;
            out += ':';
            out += hex_encode(value.bytes);
            break;
        case setting_type::string:
            out += string_tag;
            out += ':';
            out += escape_setting_text(value.bytes);
            break;
        case setting_type::dword:
            out += dword_tag;
            out += ':';
            out += std::to_string(value.number);
            break;
    }
    out += '\n';
}

}  // namespace

setting_value setting_value::binary(std::string data) {
    return {setting_type::binary, std::move(data), 0};
}

setting_value setting_value::string(std::string text) {
    return {setting_type::string, std::move(text), 0};
}

setting_value setting_value::dword(std::uint32_t value) { return {setting_type::dword, {}, value}; }

std::string escape_setting_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (must_escape(b)) {
            out += '%';
            append_hex_byte(out, b);
        } else {
            out += c;
        }
    }
    return out;
}

bool unescape_setting_text(std::string_view text, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // A '%' needs two more characters: in "ab%4" only two remain from index 2, so the text is
        // rejected. Uppercase digits and needless escapes such as "%41" for 'A' are accepted.
        if (text.size() - i < 3) return false;
        int high = hex_value(text[i + 1]);
        int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

parsed_settings parse_settings(std::string_view text) { return settings_parser().run(text); }

std::string serialise_settings(const settings_tree& tree) {
    // Sections and values come out in std::map order, by byte comparison of the raw names, so the
    // same tree always gives the same text. A section with no values is still written as a lone
    // header, and the parser turns it back into an empty section.
    std::string out = "# Per-user settings; the program rewrites this file on every change.\n";
    for (const auto& [path, section] : tree) {
        out += "\n[";
        out += escape_setting_text(path);
        out += "]\n";
        for (const auto& [name, value] : section) append_value_line(out, name, value);
    }
    return out;
}

}  // namespace mirn::sys
