// Fuzzes the main window's position text ("rightbottom(10,20)" ...), which
// start actions from the configuration and the server carry: any text gives
// a place on the work area or none, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "ui/frames/window_placement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qor_fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const wsl::rect work{0, 0, 1280, 1000};
    const wsl::size window{200, 100};
    if (const auto at = qor::ui::placed_position(text, work, window)) {
        // Offsets are at most half the work area, so the window stays on it.
        check(at->x >= 0 && at->x <= work.right - window.cx);
        check(at->y >= 0 && at->y <= work.bottom - window.cy);
    }
    return 0;
}
