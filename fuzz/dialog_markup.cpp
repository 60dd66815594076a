// Fuzzes the dialog markup parser and the style names: any text is parsed
// without crashing, the error (when there is one) lies within the text, and
// every node's attributes and style values can be read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "ui/markup/markup_parser.h"
#include "ui/markup/style_names.h"

namespace {

void visit(const qor::ui::markup_node& node) {
    (void)qor::ui::style_from_names(node.attribute_or("style", ""));
    (void)qor::ui::style_from_names(node.attribute_or("id", ""));
    for (const qor::ui::markup_node& child : node.children) visit(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qor::ui::markup_document document = qor::ui::parse_markup(text);
    qor_fuzz::check(document.error.position <= size);
    qor_fuzz::check(document.complete() == document.error.text.empty());
    visit(document.root);
    return 0;
}
