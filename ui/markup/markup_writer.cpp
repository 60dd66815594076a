/*
 * Writes a node tree back as markup. Each node's text comes before its children, and every element
 * gets an explicit end tag, even when it is empty.
 */
#include "ui/markup/markup_writer.h"

namespace qor::ui {
namespace {

void append_escaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A backslash is doubled so the parser's escape rule turns it back into one; single quotes
        // need nothing because values are written in double quotes.
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
}

void append_node(std::string& out, const markup_node& node) {
    out += '<';
    out += node.name;
    for (const auto& [name, value] : node.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        append_escaped(out, value);
        out += '"';
    }
    out += '>';
    append_escaped(out, node.text);
    for (const markup_node& child : node.children) append_node(out, child);
    out += "</";
    out += node.name;
    out += '>';
}

}  // namespace

std::string write_markup(const markup_node& node) {
    std::string out;
    append_node(out, node);
    return out;
}

}  // namespace qor::ui
