// Writing a node tree as markup: the parser reads back the same tree, with
// the special characters of texts and values intact.

#include <gtest/gtest.h>

#include "ui/markup/markup_parser.h"
#include "ui/markup/markup_writer.h"

namespace {

using namespace qor::ui;

// Fields are compared before children, and children are matched pairwise by index. Order therefore
// matters, and the first mismatch at any depth makes the trees differ.
bool same_tree(const markup_node& a, const markup_node& b) {
    if (a.name != b.name || a.text != b.text || a.attributes != b.attributes ||
        a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!same_tree(a.children[i], b.children[i])) return false;
    return true;
}

TEST(MarkupWriter, TheParserReadsBackWhatWasWritten) {
    // Each text goes both into an attribute value and into element text. The texts cover the
    // markup specials, both quote kinds and a backslash. The empty text must read back as empty.
    const char* texts[] = {"plain", "a & b < c > d", "say \"hi\"", "back\\slash", "x'y", ""};
    for (const char* text : texts) {
        markup_node root{"results", "", {{"note", text}}, {}};
        root.children.push_back({"comment", text, {}, {}});
        root.children.push_back({"empty", "", {}, {}});
        const std::string written = write_markup(root);
        const markup_document read = parse_markup(written);
        EXPECT_TRUE(read.complete()) << written << ": " << read.error.text;
        EXPECT_TRUE(same_tree(read.root, root)) << written;
    }
    // This pins the exact output: '<' in text becomes &lt;, and no whitespace or indentation is
    // written between elements.
    EXPECT_EQ(write_markup({"r", "1<2", {}, {{"k", "v", {}, {}}}}), "<r>1&lt;2<k>v</k></r>");
}

}  // namespace
