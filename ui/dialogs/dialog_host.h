#pragma once
// The base of the program's dialogs: it creates a dialog window of class
// "#32770" (which the frames skin when it is activated) from an in-memory
// template, runs the modal loop with the owner disabled, and hands the
// dialog's messages to overridable operations. One host runs one dialog at
// a time; the dialog window exists only while `run` runs.
//
// Defaults: on_init shows the window; IDOK and IDCANCEL commands end the
// dialog with 1 and 2; WM_CLOSE ends it with 2; Escape posts WM_CLOSE; Tab,
// Shift+Tab and Enter work as dialog_keys.h says.

#include <cstdint>

#include "platform/wsl/types.h"
#include "platform/wsl/window.h"
#include "ui/dialogs/dialog_template.h"

namespace qor::ui {

inline constexpr const char* dialog_class_name = "#32770";

class dialog_host {
public:
    explicit dialog_host(wsl::hwnd owner = 0) : owner_(owner) {}
    virtual ~dialog_host();
    dialog_host(const dialog_host&) = delete;
    dialog_host& operator=(const dialog_host&) = delete;

    // Creates the dialog and its controls, runs the modal loop and returns
    // the result; 2 when the dialog cannot be created. A quit message ends
    // the loop (result 0) and is posted again.
    wsl::lresult run(const dialog_template& layout);

    wsl::hwnd window() const { return window_; }
    wsl::hwnd owner() const { return owner_; }
    wsl::lresult result() const { return result_; }
    // Ends the modal loop with `result` (not 0) after the current message.
    void end(wsl::lresult result);

    // The main window's host: thread messages of every modal loop go to its
    // pre_translate. GUI thread only; nullptr clears it.
    static void set_main_host(dialog_host* host);

protected:
    // True shows the window.
    virtual bool on_init() { return true; }
    virtual void on_destroy() {}
    virtual void on_command(wsl::wparam command);
    virtual void on_timer(std::uintptr_t) {}
    // True when the message was consumed.
    virtual bool pre_translate(const wsl::msg& message);
    // True when handled; `answer` is then the message's result.
    virtual bool on_message(std::uint32_t, wsl::wparam, wsl::lparam, wsl::lresult&) { return false; }

    const dialog_units& units() const { return units_; }

private:
    friend struct dialog_host_access;
    wsl::lresult dialog_proc(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l);
    bool create(const dialog_template& layout);
    // The creation parameters of a frame (no parent) or control in pixels.
    wsl::create_struct window_spec(const dialog_item& item, wsl::hwnd parent) const;
    bool offer(const wsl::msg& message);

    wsl::hwnd owner_ = 0;
    wsl::hwnd window_ = 0;
    wsl::lresult result_ = 0;
    wsl::msg last_message_{};
    dialog_units units_;
};

}  // namespace qor::ui
