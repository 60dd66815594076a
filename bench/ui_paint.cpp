// Painting the skinned main window in the headless backend: a full repaint
// (the frame rendered from the skin again and copied to the window) against
// a plain cairo fill of a surface of the same size, and the repaint of a
// title button that the pointer moves onto (hot colour and tooltip). Then a
// chat line added to a rich-text view that holds 1,000 lines (the new text
// set, laid out and painted) against one pango layout of the same text.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/chat_text.h"
#include "app/main_window_skin.h"
#include "core/init.h"
#include "platform/wsl/text_layout.h"
#include "platform/wsl/wsl.h"
#include "ui/frames/skin_frame.h"
#include "ui/language.h"
#include "ui/rich_text/skin_static.h"

namespace {

using clock_type = std::chrono::steady_clock;

void pump() {
    wsl::msg m;
    while (wsl::peek_message(m, {}, wsl::PM_REMOVE)) wsl::dispatch_message(m);
}

// The best time of `rounds` rounds of `body`, in milliseconds per call.
template <class Body>
double best_ms(int rounds, int calls, Body body) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto start = clock_type::now();
        for (int i = 0; i < calls; ++i) body(i);
        const std::chrono::duration<double, std::milli> took = clock_type::now() - start;
        best = std::min(best, took.count() / calls);
    }
    return best;
}

constexpr int chat_lines = 1000;
constexpr int chat_width = 380;
constexpr int chat_height = 240;

std::string chat_line(int i) {
    const std::string line = qor::own_chat_line(i % 2 == 0, "line " + std::to_string(i) +
                                                                 " of the chat, see http://example.org/page" +
                                                                 std::to_string(i) + " for more");
    return qor::chat_entry("12:34:56", qor::with_links(line));
}

struct chat_figures {
    double add_ms = 0;
    double pango_ms = 0;
};

// A line added to a scrollable rich-text view of 1,000 lines: the view's
// text set to the longer text, laid out and painted; against laying the
// plain form of the same text out in one pango layout of the same width.
chat_figures measure_chat() {
    wsl::register_class("bench_chat_parent", wsl::def_window_proc);
    wsl::register_class("bench_chat_view", wsl::def_window_proc);
    wsl::create_struct spec;
    spec.class_name = "bench_chat_parent";
    spec.style = wsl::WS_POPUP | wsl::WS_VISIBLE;
    spec.width = chat_width + 40;
    spec.height = chat_height + 20;
    const wsl::hwnd parent = wsl::create_window(spec);
    spec.class_name = "bench_chat_view";
    spec.style = wsl::WS_CHILD | wsl::WS_VISIBLE;
    spec.parent = parent;
    spec.width = chat_width;
    spec.height = chat_height;
    const wsl::hwnd view = wsl::create_window(spec);
    qor::ui::skin_static* chat = qor::ui::skin_static::create(view);
    chat->set_scrollable(true);
    std::string text;
    for (int i = 0; i < chat_lines; ++i) text += chat_line(i);
    wsl::set_window_text(view, text);
    wsl::update_window(parent);
    pump();

    // Each call adds one line to the text that grows from 1,000 lines.
    std::vector<std::string> texts;
    constexpr int rounds = 5, calls = 20;
    for (int i = 0; i < rounds * calls; ++i) {
        text += chat_line(chat_lines + i);
        texts.push_back(text);
    }
    int next = 0;
    chat_figures figures;
    figures.add_ms = best_ms(rounds, calls, [&](int) {
        wsl::set_window_text(view, texts[static_cast<std::size_t>(next++)]);
        wsl::update_window(view);
        wsl::update_window(wsl::get_dlg_item(view, qor::ui::static_scroll_bar_id));
    });

    std::string plain = qor::plain_text(texts.front());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    figures.pango_ms = best_ms(rounds, 4, [&](int) {
        PangoLayout* layout = wsl::detail::make_layout(cr, wsl::dialog_font(), plain);
        pango_layout_set_width(layout, chat_width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        g_object_unref(layout);
    });
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    wsl::destroy_window(parent);
    pump();
    return figures;
}

}  // namespace

int main() {
    mirn::init();
    qor::ui::program_language_texts().load_language_files(QOR_DATA_DIR, {"English"}, true);
    qor::ui::program_language_texts().set_current_language("English");
    wsl::register_class("bench_main_window", wsl::def_window_proc);
    wsl::create_struct spec;
    spec.class_name = "bench_main_window";
    spec.style = qor::main_window_style();
    spec.text = "QOR Glint Desk";
    const wsl::hwnd window = wsl::create_window(spec);
    qor::skin_main_window(window, false, QOR_DATA_DIR, [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
    });
    wsl::show_window(window, wsl::SW_SHOW);
    pump();
    wsl::rect bounds;
    wsl::get_window_rect(window, bounds);

    const double full_ms = best_ms(5, 40, [&](int) {
        qor::ui::repaint_frame(window);
        wsl::update_window(window);
    });

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bounds.width(), bounds.height());
    const double fill_ms = best_ms(5, 40, [&](int i) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.1, 0.4, (i % 2) * 0.4);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    });
    cairo_surface_destroy(surface);

    // Onto the close button and away again; only the moves onto it count.
    const wsl::point on_button{bounds.right - 30 + 11, bounds.top + 14};
    const wsl::point on_caption{bounds.left + 100, bounds.top + 14};
    double hover_total = 0;
    double hover_best = 1e9;
    constexpr int hovers = 200;
    for (int i = 0; i < hovers; ++i) {
        const auto start = clock_type::now();
        wsl::input_mouse_move(on_button);
        pump();
        const std::chrono::duration<double, std::milli> took = clock_type::now() - start;
        hover_total += took.count();
        hover_best = std::min(hover_best, took.count());
        wsl::input_mouse_move(on_caption);
        pump();
    }
    const double hover_ms = hover_total / hovers;
    qor::end_main_window_skin();
    wsl::destroy_window(window);
    const chat_figures chat = measure_chat();

    std::printf("window: %d x %d\n", bounds.width(), bounds.height());
    std::printf("main_window_repaint_ms: %.3f\n", full_ms);
    std::printf("plain_fill_ms: %.3f\n", fill_ms);
    std::printf("hover_repaint_ms: %.3f\n", hover_ms);
    std::printf("hover_repaint_vs_full_ratio: %.3f\n", hover_ms / full_ms);
    std::printf("chat_line_add_ms: %.3f\n", chat.add_ms);
    std::printf("chat_pango_layout_ms: %.3f\n", chat.pango_ms);
    std::printf("chat_line_add_vs_pango_layout_ratio: %.3f\n", chat.pango_ms / chat.add_ms);
    return 0;
}
