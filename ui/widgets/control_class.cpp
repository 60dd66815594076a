/*
 * Registers a window class whose procedure handles erasing, painting and final destruction itself
 * and hands every other message to the given behaviour, falling back to the default procedure. The
 * behaviour is moved into a shared const object captured by the procedure.
 */
#include "ui/widgets/control_class.h"

#include <memory>

#include "platform/wsl/constants.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/paint.h"

namespace qor::ui {

bool register_control_class(const std::string& name, control_behaviour behaviour,
                            wsl::class_traits traits) {
    if (wsl::class_registered(name)) return true;
    auto shared = std::make_shared<const control_behaviour>(std::move(behaviour));
    const auto proc = [shared](wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                               wsl::lparam l) -> wsl::lresult {
        switch (message) {
        case wsl::WM_ERASEBKGND:
            // Reports the background as erased, because paint is expected to fill the whole client
            // area.
            return 1;
        case wsl::WM_PAINT: {
            wsl::paint_struct paint_info;
            if (wsl::dc* context = wsl::begin_paint(window, paint_info)) shared->paint(window, *context);
            wsl::end_paint(window, paint_info);
            return 0;
        }
        case wsl::WM_NCDESTROY:
            // Break, not return, so WM_NCDESTROY still reaches the default procedure once the
            // state is dropped.
            shared->forget(window);
            break;
        default:
            if (const std::optional<wsl::lresult> answer = shared->handle(window, message, w, l))
                return *answer;
            break;
        }
        return wsl::def_window_proc(window, message, w, l);
    };
    // Another thread may have registered it meanwhile.
    return wsl::register_class(name, proc, traits) || wsl::class_registered(name);
}

}  // namespace qor::ui
