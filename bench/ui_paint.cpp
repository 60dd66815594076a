// Painting the skinned main window in the headless backend: a full repaint
// (the frame rendered from the skin again and copied to the window) against
// a plain cairo fill of a surface of the same size, and the repaint of a
// title button that the pointer moves onto (hot colour and tooltip).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/main_window_skin.h"
#include "core/init.h"
#include "platform/wsl/wsl.h"
#include "ui/frames/skin_frame.h"
#include "ui/language.h"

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

    std::printf("window: %d x %d\n", bounds.width(), bounds.height());
    std::printf("main_window_repaint_ms: %.3f\n", full_ms);
    std::printf("plain_fill_ms: %.3f\n", fill_ms);
    std::printf("hover_repaint_ms: %.3f\n", hover_ms);
    std::printf("hover_repaint_vs_full_ratio: %.3f\n", hover_ms / full_ms);
    return 0;
}
