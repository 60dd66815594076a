// The pure parts of the settings dialog: where a page goes among the pages
// by its order, the list of pages, page titles, packet-size choices, and
// the about text with the session's plugins.

#include <gtest/gtest.h>

#include "app/about_dialog.h"
#include "app/settings_pages.h"
#include "app/settings_pages_general.h"

namespace {

using namespace qor;

// Each case lists the orders of the pages already placed, a new page's order and the index it must
// get. The new page goes before the first page whose order is greater than its own, so equal
// orders stay ahead of it. For example, {0, 5, 9} with order 5 gives 2: past 0 and the equal 5,
// then stopped by 9. {5, 1} with 3 gives 0 because the scan stops at 5 and never counts the
// smaller 1 behind it.
TEST(SettingsPages, APageGoesAfterThePagesOfItsOrderOrLess) {
    const struct {
        std::vector<std::int32_t> orders;
        std::int32_t order;
        std::size_t position;
    } cases[] = {
        {{}, 3, 0},          {{0}, 5, 1},        {{0, 9}, 5, 1},   {{0, 5, 9}, 5, 2},
        {{0, 9}, -1, 0},     {{0, 0}, 0, 2},     {{5, 1}, 3, 0},   {{0, 9}, 9, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(settings_page_position(c.orders, c.order), c.position) << c.order;
}

// The list keeps its pages sorted by order and refuses a second entry for the same window. add
// returns the index where a page went: five (order 5) lands at 1, between general (0) and nine
// (9). Adding five again yields nullopt.
TEST(SettingsPages, TheListKeepsOrderSizesAndOneEntryPerWindow) {
    settings_page_list list;
    settings_page_record general, nine, five;
    general.page = 11;
    general.rectangle = {0, 0, 300, 200};
    nine.page = 12;
    nine.order = 9;
    nine.rectangle = {10, 10, 110, 410};
    five.page = 13;
    five.order = 5;
    EXPECT_EQ(list.add(general), 0u);
    EXPECT_EQ(list.add(nine), 1u);
    EXPECT_EQ(list.add(five), 1u);
    EXPECT_EQ(list.add(five), std::nullopt);
    std::vector<wsl::hwnd> order;
    for (const auto& page : list.pages()) order.push_back(page.page);
    EXPECT_EQ(order, (std::vector<wsl::hwnd>{11, 13, 12}));
    // largest takes the greatest width and the greatest height separately. General is 300 by 200
    // and nine is 100 by 400 (its rectangle runs from 10 to 110 and from 10 to 410), which gives
    // {300, 400} even though no single page has that size.
    EXPECT_EQ(list.largest(), (wsl::size{300, 400}));
    // remove reports whether the window was listed, so removing the same handle a second time
    // returns false.
    EXPECT_TRUE(list.remove(13));
    EXPECT_FALSE(list.remove(13));
    EXPECT_FALSE(list.contains(13));
    // The queue drops a handle already in it, so 20 queued twice is taken once and first-queued
    // order is kept. take_queue empties the queue, so the next call returns nothing.
    list.queue(20);
    list.queue(20);
    list.queue(21);
    EXPECT_EQ(list.take_queue(), (std::vector<wsl::hwnd>{20, 21}));
    EXPECT_TRUE(list.take_queue().empty());
}

TEST(SettingsPages, NamesAreCutToTheRecordAndShowAsKeysWithoutText) {
    settings_page_record record;
    // A 2000-character name is cut to one less than the record's field size, which leaves room for
    // the terminator. A key that has no language text is shown as the key itself.
    set_page_name(record, std::string(2000, 'k'));
    EXPECT_EQ(std::string(record.name).size(), settings_page_name_size - 1);
    set_page_name(record, "NO_SUCH_KEY");
    EXPECT_EQ(settings_page_title(record), "NO_SUCH_KEY");
}

TEST(SettingsPages, PacketSizeChoices) {
    EXPECT_EQ(packet_size_names(), (std::vector<std::string>{"Normal", "Slow", "Slowest"}));
    const struct {
        const char* stored;
        std::size_t choice;
    } cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"-1", 0}, {"12", 0}, {"a", 0}, {"/", 0}};
    for (const auto& c : cases) EXPECT_EQ(packet_size_choice(c.stored), c.choice) << c.stored;
}

// Builds a plugin entry from a text-keyed description map and a plugin_state value.
plugin_entry entry(mirn::string_map description, int state) {
    plugin_entry e;
    e.description = std::move(description);
    e.state = state;
    return e;
}

TEST(AboutText, ListsTheSessionsPluginsAndTheOtherLoadedLibraries) {
    const std::vector<plugin_entry> entries{
        entry({{"name", "desktop"}, {"visible_name", "Desktop"}, {"version", "2"}, {"release_date", "May 1 2024"}},
              plugin_state::loaded),
        entry({{"name", "file_transfer"}, {"version", "3"}, {"release_date", "Jan 2 2025"}, {"revision", "77"}},
              plugin_state::downloading),
    };
    // An entry's line uses visible_name when it has one and name otherwise, followed by the
    // version, the compile text and an optional revision. Only the loaded state adds the bold
    // "(loaded)". A loaded library whose name matches an entry is not repeated. A library with no
    // matching entry goes under a second heading, where "desktop_1" shows as version 1. Angle
    // brackets in server texts become parentheses, so they open no markup.
    const struct {
        const char* name;
        std::vector<plugin_entry> entries;
        std::vector<about_library> libraries;
        std::string text;
    } cases[] = {
        {"nothing", {}, {}, ""},
        {"entries; a library of a listed entry is not repeated",
         entries,
         {{"desktop", "desktop_2"}},
         "Available server plugins:<br>  Desktop version 2 compiled on May 1 2024 <b>(loaded)</b><br>"
         "  file_transfer version 3 compiled on Jan 2 2025 revision 77<br>"},
        {"a library that no entry lists",
         {entries[1]},
         {{"desktop", "desktop_1"}},
         "Available server plugins:<br>  file_transfer version 3 compiled on Jan 2 2025 revision 77<br>"
         "Loaded plugins (not available in session):<br>  desktop version 1 <b>(loaded)</b><br>"},
        {"server texts open no tags",
         {entry({{"name", "x<b>"}, {"version", "<i>1"}}, plugin_state::listed)},
         {},
         "Available server plugins:<br>  x(b) version (i)1<br>"},
    };
    for (const auto& c : cases) EXPECT_EQ(about_plugins_text(c.entries, c.libraries), c.text) << c.name;
    EXPECT_NE(about_text(entries, {}).find("Available server plugins:<br>"), std::string::npos);
    // about_text still includes the program's own fixed text when there are no entries.
    EXPECT_NE(about_text({}, {}).find("version 3.0.4"), std::string::npos);
}

}  // namespace
