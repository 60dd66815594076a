/*
 * Runs a dialog described by markup. `show` parses the text and builds a template, which also tags
 * the tree with "controlID" attributes, then runs it through dialog_host. Every later step reads
 * the tree in `document_`. `on_init` and `on_timer` walk its direct children to fill edits, check
 * boxes, pictures and combo boxes, `on_message` colours the controls it finds by "controlID", and
 * `on_destroy` reads the controls back into the results. Collection happens in `on_destroy`
 * because the controls still exist there.
 */
#include "ui/dialogs/markup_dialog.h"

#include <cairo.h>

#include <charconv>

#include "platform/wsl/wsl.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/combo_box_items.h"
#include "ui/widgets/static_control.h"

namespace qor::ui {
namespace {

constexpr std::uint32_t setup_period_ms = 500;

// A missing or unparsable attribute gives 0, since from_chars leaves the value untouched on
// failure. A number followed by other text keeps its leading digits.
long long number_of(const markup_node& node, std::string_view name) {
    const std::string text = node.attribute_or(name, "");
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool is_class(wsl::hwnd control, std::string_view name) {
    // Both names go through class_key, so they are compared in the same form.
    return wsl::detail::class_key(wsl::get_class_name(control)) == wsl::detail::class_key(std::string(name));
}

bool is_check_button(wsl::hwnd control) {
    if (!is_class(control, "button")) return false;
    const auto type = static_cast<std::uint32_t>(wsl::get_window_long(control, wsl::GWL_STYLE)) & wsl::BS_TYPEMASK;
    // Every button type other than the two push-button types counts, so check boxes and radio
    // buttons report their check state.
    return type != wsl::BS_PUSHBUTTON && type != wsl::BS_DEFPUSHBUTTON;
}

// The picture file scaled to `width` x `height` pixels (either 0 keeps the
// file's size); empty when the file cannot be read.
wsl::bitmap load_picture(const std::string& path, int width, int height) {
    std::string error;
    wsl::bitmap file = wsl::bitmap::from_png(path, error);
    // The file is returned unscaled when no size is asked for, and also when the scaled bitmap
    // cannot be allocated.
    if (file.empty() || width <= 0 || height <= 0) return file;
    wsl::bitmap scaled(width, height);
    if (scaled.empty()) return file;
    cairo_t* cr = cairo_create(scaled.surface());
    // Example: a 64 x 32 file drawn into 128 x 128 is scaled by 2 across and 4 down; the aspect
    // ratio is not kept.
    cairo_scale(cr, static_cast<double>(width) / file.width(), static_cast<double>(height) / file.height());
    cairo_set_source_surface(cr, file.surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(scaled.surface());
    return scaled;
}

// The element's text split into the items; "selected" (else the last item)
// is selected.
void fill_combo_box(wsl::hwnd control, const markup_node& element) {
    wsl::send_message(control, wsl::CB_RESETCONTENT, 0, 0);
    const std::vector<std::string> items = split_combo_items(element.text, element.attribute_or("delimiters", " ;"));
    for (const std::string& item : items)
        wsl::send_message(control, wsl::CB_ADDSTRING, 0, reinterpret_cast<wsl::lparam>(item.c_str()));
    const long long last = static_cast<long long>(items.size()) - 1;
    // Without "selected", the last item is chosen; with no items, that index is -1.
    const long long selected = element.attribute("selected") ? number_of(element, "selected") : last;
    wsl::send_message(control, wsl::CB_SETCURSEL, static_cast<wsl::wparam>(selected), 0);
}

}  // namespace

wsl::lresult markup_dialog::show(std::string_view markup, const text_replacements& replacements) {
    // `document_` must outlive the run, because the hooks read its tree while the dialog is open.
    document_ = parse_markup(markup);
    results_packet_.clear();
    results_.clear();
    results_document_ = {};
    // Building adds "controlID" attributes to the root's children, which `set_up`, `on_message`
    // and `collect_results` rely on.
    const dialog_template layout = build_markup_template(document_.root, replacements);
    return run(layout);
}

bool markup_dialog::on_init() {
    // Phase 0 fills texts, pictures, check marks and combo box items while the window is still
    // hidden.
    for (const markup_node& child : document_.root.children) set_up(child, 0);
    set_up(document_.root, 0);
    centre_dialog(window(), owner());
    // The second phase runs once, setup_period_ms later, from `on_timer`.
    wsl::set_timer(window(), markup_setup_timer, setup_period_ms);
    return true;
}

void markup_dialog::on_timer(std::uintptr_t id) {
    if (id != markup_setup_timer) return;
    // The timer is killed first so that phase 1 runs only once.
    wsl::kill_timer(window(), id);
    // Redraw is off while the focus and selections change, and one full repaint follows.
    wsl::send_message(window(), wsl::WM_SETREDRAW, 0, 0);
    // A focus already inside the dialog is kept; only a focus outside it moves to the first
    // control.
    if (!wsl::is_within(wsl::get_focus(), window())) focus_first_control(window());
    for (const markup_node& child : document_.root.children) set_up(child, 1);
    wsl::send_message(window(), wsl::WM_SETREDRAW, 1, 0);
    wsl::invalidate_rect(window(), nullptr, true);
}

void markup_dialog::set_up(const markup_node& element, int phase) {
    const bool is_root = &element == &document_.root;
    const auto control_id = element.attribute("controlID");
    if (!is_root && !control_id) return;
    // An unparsable "controlID" gives 0, which finds no control.
    const wsl::hwnd control = is_root ? window() : wsl::get_dlg_item(window(), number_of(element, "controlID"));
    if (control == 0) return;
    if (!is_root && is_class(control, "edit")) {
        // Phase 0 writes the element's text into the edit. Both phases then post a 0..0 selection,
        // leaving nothing selected.
        if (phase == 0 && !element.text.empty()) wsl::set_window_text(control, element.text);
        wsl::post_message(control, wsl::EM_SETSEL, 0, 0);
    }
    if (phase != 0) return;
    if (const auto image = element.attribute("image"); image && !is_root && is_class(control, "static")) {
        // The size comes from the element's width and height in dialog units. Example: with base_x
        // 8, a width of 40 gives 80 pixels. A missing width or height keeps the file's size.
        wsl::bitmap picture = load_picture(*image, units().to_pixels_x(static_cast<int>(number_of(element, "width"))),
                                           units().to_pixels_y(static_cast<int>(number_of(element, "height"))));
        if (!picture.empty()) set_static_image(control, std::move(picture));
    }
    if (element.attribute("result") && !is_root && is_check_button(control)) {
        // Only the exact text "true" checks the button.
        wsl::send_message(control, wsl::BM_SETCHECK, element.text == "true" ? 1 : 0, 0);
    }
    if (element.attribute("result") && !is_root && is_class(control, combo_box_class_name)) {
        fill_combo_box(control, element);
    }
}

bool markup_dialog::on_message(std::uint32_t message, wsl::wparam w, wsl::lparam l, wsl::lresult& answer) {
    if (message != wsl::WM_CTLCOLOR && message != wsl::WM_CTLCOLOREDIT && message != wsl::WM_CTLCOLORSTATIC)
        return false;
    // The lparam is the control being painted; its id is matched against "controlID" as decimal
    // text.
    const auto control = static_cast<wsl::hwnd>(l);
    const std::string id = std::to_string(wsl::get_window_long(control, wsl::GWLP_ID));
    for (const markup_node& child : document_.root.children) {
        if (child.attribute_or("controlID", "") != id) continue;
        wsl::dc* context = wsl::dc_from_wparam(w);
        // A value of 0, which a missing attribute also gives, leaves the colour unchanged.
        if (const long long back = number_of(child, "bcolor"); back != 0 && context)
            context->set_bk_colour(static_cast<wsl::colour>(back));
        if (const long long text = number_of(child, "tcolor"); text != 0 && context)
            context->set_text_colour(static_cast<wsl::colour>(text));
        // Without a "brush" attribute the answer is 0, but the message still counts as handled, so
        // the defaults are skipped.
        answer = child.attribute("brush")
                     ? static_cast<wsl::lresult>(wsl::get_stock_brush(static_cast<int>(number_of(child, "brush"))))
                     : 0;
        // The first child with a matching id decides the answer.
        return true;
    }
    return false;
}

void markup_dialog::on_destroy() { collect_results(); }

void markup_dialog::collect_results() {
    // The root's "result" attribute names the results; it is "results" when absent.
    const std::string name = document_.root.attribute_or("result", "results");
    results_document_ = parse_markup("<" + name + "></" + name + ">").root;
    // If parsing the name yields an empty root name, it falls back to "results".
    if (results_document_.name.empty()) results_document_.name = "results";
    for (const markup_node& child : document_.root.children) {
        const auto key = child.attribute("result");
        if (!key) continue;
        std::string value;
        // A "data" item gives its text, already changed by the replacements, and needs no control.
        if (child.name == "data") {
            value = child.text;
        } else {
            if (!child.attribute("controlID")) continue;
            const wsl::hwnd control = wsl::get_dlg_item(window(), number_of(child, "controlID"));
            if (control == 0) continue;
            // A BM_GETCHECK value of 1 gives "true"; any other state gives "false".
            value = is_check_button(control)
                        ? (wsl::send_message(control, wsl::BM_GETCHECK, 0, 0) == 1 ? "true" : "false")
                        : wsl::get_window_text(control);
        }
        // A duplicate key overwrites the map entry but adds a second node to the results document.
        results_[*key] = value;
        markup_node entry;
        entry.name = *key;
        entry.text = value;
        results_document_.children.push_back(std::move(entry));
    }
    // The packet holds the name first, then the map.
    mirn::push(results_packet_, name);
    mirn::push(results_packet_, results_);
}

}  // namespace qor::ui
