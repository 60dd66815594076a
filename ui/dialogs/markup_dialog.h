#pragma once
// A dialog written in the markup, run modally. Setup happens in two phases:
// when the dialog starts (initial texts, check marks, pictures) and half a
// second later (the focus and the edit fields' selection). When it ends,
// every "data" item and every control with a "result" attribute give a
// value: the data's text, "true"/"false" for check boxes and radio buttons,
// the window text for other controls. The values come back as a string-map
// packet after the results name, and as a results document.

#include <string>
#include <string_view>

#include "core/packet.h"
#include "core/string_map_packet.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/markup_template.h"
#include "ui/markup/markup_parser.h"

namespace qor::ui {

// The timer that runs the second setup phase.
inline constexpr std::uintptr_t markup_setup_timer = 667;

class markup_dialog : public dialog_host {
public:
    explicit markup_dialog(wsl::hwnd owner = 0) : dialog_host(owner) {}

    // Parses the markup (a partly parsed text still gives a dialog), builds
    // the template and runs it. 2 when no dialog could be made.
    wsl::lresult show(std::string_view markup, const text_replacements& replacements = {});

    // After `show`: the results name, then the map of result keys to values.
    const mirn::packet& results_packet() const { return results_packet_; }
    const mirn::string_map& results() const { return results_; }
    const markup_node& results_document() const { return results_document_; }
    const markup_document& document() const { return document_; }

protected:
    bool on_init() override;
    void on_destroy() override;
    void on_timer(std::uintptr_t id) override;
    bool on_message(std::uint32_t message, wsl::wparam w, wsl::lparam l, wsl::lresult& answer) override;

private:
    void set_up(const markup_node& element, int phase);
    void collect_results();

    markup_document document_;
    mirn::packet results_packet_;
    mirn::string_map results_;
    markup_node results_document_;
};

}  // namespace qor::ui
