#pragma once
// A control of the class under test as the only child of a popup window
// that records the notification codes the control sends (WM_COMMAND), in
// the headless backend; the control has the focus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wsl/wsl.h"
#include "tests/wsl/wsl_test_support.h"

namespace widget_test {

class child_control_test : public ::testing::Test {
protected:
    // Makes the parent and the control (at 10, 10, 120 x 24, id 1007).
    void create_control(const std::string& class_name, std::uint32_t style, const std::string& text) {
        parent_class_ = "control_parent_" + std::to_string(++count_);
        wsl::register_class(parent_class_, [this](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
            if (m == wsl::WM_COMMAND) notes_.push_back(wsl::high_word(wp));
            return wsl::def_window_proc(w, m, wp, l);
        });
        wsl::create_struct spec;
        spec.class_name = parent_class_;
        spec.style = wsl::WS_POPUP | wsl::WS_VISIBLE;
        spec.x = 3000;
        spec.y = 100;
        spec.width = 300;
        spec.height = 100;
        parent_ = wsl::create_window(spec);
        wsl::create_struct field;
        field.class_name = class_name;
        field.style = wsl::WS_CHILD | wsl::WS_VISIBLE | style;
        field.parent = parent_;
        field.x = 10;
        field.y = 10;
        field.width = 120;
        field.height = 24;
        field.id = 1007;
        field.text = text;
        control_ = wsl::create_window(field);
        ASSERT_NE(control_, 0u);
        wsl::set_foreground_window(parent_);
        wsl::set_focus(control_);
        wsl_test::pump();
        notes_.clear();
    }
    void TearDown() override {
        wsl::destroy_window(parent_);
        wsl_test::pump();
        wsl::unregister_class(parent_class_);
    }
    void key(std::uint32_t vk) {
        wsl::input_key(vk, true);
        wsl::input_key(vk, false);
        wsl_test::pump();
    }

    static inline int count_ = 0;
    std::string parent_class_;
    wsl::hwnd parent_ = 0, control_ = 0;
    std::vector<std::uint16_t> notes_;
};

}  // namespace widget_test
