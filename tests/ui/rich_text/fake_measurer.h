#pragma once
// A measurer that gives every character (code point) the same width, 10
// pixels at 8 points and in proportion to the size, and fonts an ascent of
// 1.5 and a descent of 0.5 times their points. Texture "icon" is 16 x 20.
// It counts the text measurements it was asked for.

#include <cmath>
#include <string_view>

#include "ui/rich_text/rich_measurer.h"

namespace rich_test {

class fake_measurer : public qor::ui::rich_measurer {
public:
    int text_width(const wsl::font_spec& font, std::string_view utf8) override {
        ++measured;
        int characters = 0;
        for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80;
        return static_cast<int>(std::lround(characters * 10 * font.points / 8));
    }
    qor::ui::font_height height_of(const wsl::font_spec& font) override {
        return {static_cast<int>(std::lround(font.points * 1.5)), static_cast<int>(std::lround(font.points * 0.5))};
    }
    std::optional<wsl::size> image_size(std::string_view texture) override {
        if (texture == "icon") return wsl::size{16, 20};
        return std::nullopt;
    }
    int measured = 0;
};

}  // namespace rich_test
