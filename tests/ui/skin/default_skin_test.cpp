// Our default skin in data/: what the generator writes, that it loads
// cleanly, that it has every alias and texture the program draws, and that
// states can be told apart by their colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sys/bmp_reader.h"
#include "skin_test_support.h"
#include "tools/skin-gen/skin_colours.h"
#include "ui/skin/file_bytes.h"
#include "ui/skin/skin_data.h"

namespace {

namespace fs = std::filesystem;
using skin_test::alike;
using skin_test::canvas;

const std::string data_folder = QOR_DATA_DIR;

// Adds full alpha to a colour from skin_colours so it compares with canvas pixels.
std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// Reads at most 1 << 24 bytes, 16 MiB, of the file.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    return qor::ui::read_file_bytes(path.string(), 1u << 24).bytes;
}

// Runs the skin generator into a scratch folder and compares each file it writes, byte for byte,
// with the same relative path under the data folder; more than 10 files must appear. Paths are
// single-quoted for the shell so spaces in them survive.
TEST(DefaultSkinFiles, AreExactlyWhatTheGeneratorWrites) {
    const qor_test::scratch_directory out("skin_gen");
    const std::string command = std::string("'") + QOR_SKIN_GEN + "' '" + out.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), out.path());
        EXPECT_EQ(bytes_of(entry.path()), bytes_of(fs::path(data_folder) / relative))
            << relative << " differs: run qor-skin-gen data";
        ++files;
    }
    EXPECT_GT(files, 10u);
    // And data/skin holds nothing the generator no longer writes.
    for (const auto& entry : fs::directory_iterator(fs::path(data_folder) / "skin")) {
        EXPECT_TRUE(fs::exists(out.path() / "skin" / entry.path().filename())) << entry.path();
    }
}

// The default skin is read once per suite and kept through static pointers, with the log text
// captured only while it loads; TearDownTestSuite frees both.
class DefaultSkin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        skin_ = new qor::ui::skin_data;
        const skin_test::log_lines log;
        ASSERT_TRUE(skin_->read_skin_file(data_folder, qor::ui::skin_file_name, true));
        log_ = new std::string(log.all());
    }
    static void TearDownTestSuite() {
        delete skin_;
        delete log_;
    }
    static const qor::ui::skin_data& skin() { return *skin_; }

    static qor::ui::skin_data* skin_;
    static std::string* log_;
};
qor::ui::skin_data* DefaultSkin::skin_ = nullptr;
std::string* DefaultSkin::log_ = nullptr;

TEST_F(DefaultSkin, LoadsWithoutUnknownCommandsOrFailedTextures) {
    EXPECT_NE(log_->find("skin_data: reading file"), std::string::npos) << *log_;
    EXPECT_EQ(log_->find("unknown command"), std::string::npos) << *log_;
    EXPECT_EQ(log_->find("failed to loading texture"), std::string::npos) << *log_;
    EXPECT_EQ(log_->find("unknown texture"), std::string::npos) << *log_;
    EXPECT_EQ(log_->find("unknown alias"), std::string::npos) << *log_;
}

TEST_F(DefaultSkin, HasEveryAliasTheWindowsDraw) {
    // Five base names plus nca- and ca- for each of the 11 views, 27 aliases in all, each of which
    // must exist and have at least one step.
    std::vector<std::string> names = {"nca-", "ca-", "wnd-border", "default", "tooltip"};
    for (const char* view : {"cli_dis", "cli_con", "cli_str", "cli_ctr", "dsk_dis", "dsk_prg",
                             "dsk_con", "dsk_str", "dsk_ctr", "dsk_vie", "iconized"}) {
        names.push_back(std::string("nca-") + view);
        names.push_back(std::string("ca-") + view);
    }
    for (const std::string& name : names) {
        const auto alias = skin().get_alias(name);
        EXPECT_TRUE(alias && !alias->empty()) << name;
    }
    // Each button kind must map to an alias name that resolves to an alias.
    for (const char* button : {"default", "client", "desk", "client-big", "desk-big", "num-pad"}) {
        const auto alias = skin().button_alias(button);
        ASSERT_TRUE(alias) << button;
        EXPECT_TRUE(skin().get_alias(*alias)) << *alias;
        EXPECT_TRUE(skin().alias_is_transparent(*alias)) << "rounded corners show what lies below";
    }
    // Every step names a texture the skin has.
    for (const std::string& name : skin().alias_names()) {
        const auto alias = skin().get_alias(name);
        for (const auto& step : *alias) {
            EXPECT_TRUE(skin().get_texture(step.texture)) << name << ": " << step.texture;
        }
    }
}

TEST_F(DefaultSkin, HasEveryTextureTheProgramNames) {
    // Textures are found here by name, numeric names included, and below by number for 20, 18 and
    // 19.
    for (const char* name : {"18", "19", "20", "101", "102", "103", "105", "106", "logo-icon-small"}) {
        EXPECT_TRUE(skin().get_texture(name)) << name;
    }
    const auto title = skin().get_texture(20);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->cell_width, 23);
    EXPECT_EQ(title->cell_height, 23);
    EXPECT_EQ(title->step_x, 23);
    // The title texture holds 8 cells of 23 pixels side by side, 184 pixels wide.
    EXPECT_EQ(title->bitmap.width(), 23 * 8);
    EXPECT_TRUE(title->has_alpha());
    const auto logo = skin().get_texture("logo-icon-small");
    EXPECT_EQ(logo->cell_width, 20);
    EXPECT_EQ(logo->cell_height, 20);
    const auto scroll = skin().get_texture(18);
    // The scroll texture is five cells wide and the thumb texture two.
    EXPECT_EQ(scroll->bitmap.width(), scroll->cell_width * 5);
    const auto thumb = skin().get_texture(19);
    EXPECT_EQ(thumb->bitmap.width(), thumb->cell_width * 2);
    for (const char* file : {"logo.bmp", "cli-bk.bmp"}) {
        const sys::bmp_decode_result decoded = sys::decode_bmp(bytes_of(fs::path(data_folder) / file));
        EXPECT_TRUE(decoded.ok()) << file << ": " << decoded.error;
    }
}

TEST_F(DefaultSkin, UsesAlphaMaskRotateAndFlipTexturesInItsAliases) {
    // True when any step of any alias draws the texture, as image or as mask, in the given mode.
    const auto uses = [&](const std::string& texture, qor::ui::blt_mode mode) {
        for (const std::string& name : skin().alias_names()) {
            const auto alias = skin().get_alias(name);
            for (const auto& step : *alias) {
                if ((step.texture == texture || step.mask_texture == texture) && step.mode == mode) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(skin().get_texture("shine")->has_alpha());
    EXPECT_TRUE(uses("shine", qor::ui::blt_mode::alpha));
    EXPECT_TRUE(uses("shine-left", qor::ui::blt_mode::alpha));    // rotated
    EXPECT_TRUE(uses("shine-bottom", qor::ui::blt_mode::alpha));  // flipped
    EXPECT_TRUE(uses("lamp-mask", qor::ui::blt_mode::masked));
    EXPECT_TRUE(skin().get_texture("shine-left")->has_alpha());
}

TEST_F(DefaultSkin, ButtonStatesHaveDistinctColours) {
    std::vector<std::uint32_t> seen;
    for (int state = 0; state < 5; ++state) {
        // Each of five states is drawn into a black 60 by 30 canvas; the centre pixel must be
        // alike within 4 of that state's colour and not alike within 24 of any earlier state's.
        const canvas c(60, 30, 0xFF000000u);
        skin().draw_alias(c.cr(), *skin().button_alias("default"), {0, 0, 60, 30}, {}, state);
        const std::uint32_t middle = c.at(30, 15);
        EXPECT_TRUE(alike(middle, opaque(skin_colours::button_states[state]), 4))
            << "state " << state << ": " << std::hex << middle;
        for (const std::uint32_t other : seen) EXPECT_FALSE(alike(middle, other, 24));
        seen.push_back(middle);
    }
    // The rounded corner lets the background through.
    const canvas c(60, 30, 0xFFFFFFFFu);
    skin().draw_alias(c.cr(), "btn-desk", {0, 0, 60, 30}, {}, 0);
    EXPECT_EQ(c.at(0, 0), 0xFFFFFFFFu);
}

TEST_F(DefaultSkin, TitleButtonBackgroundsDifferPerState) {
    const auto title = skin().get_texture(20);
    // (11, 11) is the centre of cell 0, and cells 1 and 2 lie 23 and 46 pixels further right. The
    // normal cell is only partly opaque, with alpha strictly between 0x20 and 0x60.
    const std::uint32_t normal = title->alpha.pixel(11, 11);
    EXPECT_GT(normal >> 24, 0x20u);
    EXPECT_LT(normal >> 24, 0x60u);  // a light tint over the title band
    EXPECT_TRUE(alike(title->alpha.pixel(23 + 11, 11), opaque(skin_colours::title_hot), 2));
    EXPECT_TRUE(alike(title->alpha.pixel(46 + 11, 11), opaque(skin_colours::title_pressed), 2));
    // The close glyph (cell 5) is white where its cross is, clear around it.
    EXPECT_TRUE(alike(title->alpha.pixel(5 * 23 + 11, 11), opaque(skin_colours::glyph), 40));
    // Row 2 of cell 5, at x = 126, lies above the glyph and must have alpha 0.
    EXPECT_EQ(title->alpha.pixel(5 * 23 + 11, 2) >> 24, 0u);
}

TEST_F(DefaultSkin, MainWindowFramesHaveTheKeyColourOnlyInTheirCornersAndARoleColour) {
    // Frames for states 0, 1 and 2 are drawn at 264 by 388 pixels.
    const int width = 264, height = 388;
    std::uint32_t title_band[3] = {};
    for (const int state : {0, 1, 2}) {
        const canvas c(width, height, 0xFF000000u);
        skin().draw_alias(c.cr(), "nca-cli_dis", {0, 0, width, height}, {}, state);
        const std::uint32_t key = opaque(skin_colours::key);
        EXPECT_EQ(c.at(0, 0), key);
        EXPECT_EQ(c.at(width - 1, 0), key);
        EXPECT_EQ(c.at(0, height - 1), key);
        EXPECT_EQ(c.at(width - 1, height - 1), key);
        // Away from the 10-pixel corner areas, the left and right columns and the top row must not
        // show the key colour; ASSERT ends the test at the first such pixel.
        for (int y = 10; y < height - 10; ++y) {
            ASSERT_NE(c.at(0, y), key) << y;
            ASSERT_NE(c.at(width - 1, y), key) << y;
        }
        for (int x = 10; x < width - 10; ++x) ASSERT_NE(c.at(x, 0), key) << x;
        // The sample at (132, 20) lies in the title band and must be near that state's frame
        // colour.
        title_band[state] = c.at(width / 2, 20);
        EXPECT_TRUE(alike(title_band[state], opaque(skin_colours::frame_states[state]), 40))
            << std::hex << title_band[state];
    }
    EXPECT_FALSE(alike(title_band[1], title_band[2], 24)) << "desk and client differ";
}

TEST_F(DefaultSkin, ConnectedViewsFrameTheChatViewAndShowTheLamp) {
    // Only control 1016 gets a rectangle; every other id reports none.
    const qor::ui::control_rect_lookup controls = [](int id) -> std::optional<qor::ui::skin_rect> {
        if (id == 1016) return qor::ui::skin_rect{2, 200, 250, 300};
        return std::nullopt;
    };
    const canvas connected(256, 360, 0xFF000000u);
    skin().draw_alias(connected.cr(), "ca-dsk_con", {0, 0, 256, 360}, controls, 0);
    EXPECT_EQ(connected.at(100, 250), 0xFFFFFFFFu);  // inside the chat view
    EXPECT_EQ(connected.at(1, 250), opaque(skin_colours::edit_outline));
    // (246, 10) is 6 pixels into the lamp whose corner is at (240, 4): the connected view shows
    // lamps[2], the waiting view below lamps[0].
    EXPECT_TRUE(alike(connected.at(256 - 16 + 6, 4 + 6), opaque(skin_colours::lamps[2]), 40));

    const canvas waiting(256, 360, 0xFF000000u);
    skin().draw_alias(waiting.cr(), "ca-dsk_dis", {0, 0, 256, 360}, controls, 0);
    // Without a connection the chat view area is not painted white.
    EXPECT_NE(waiting.at(100, 250), 0xFFFFFFFFu);
    EXPECT_TRUE(alike(waiting.at(256 - 16 + 6, 4 + 6), opaque(skin_colours::lamps[0]), 40));
    // The lamp's key-coloured corner stays transparent.
    EXPECT_NE(waiting.at(256 - 16, 4), opaque(skin_colours::key));
}

}  // namespace
