/*
 * Owns the skin records by window handle: add stores a record under its own window, replacing and
 * freeing any earlier one there; remove hands ownership back to the caller; find returns a
 * borrowed pointer, valid until the record is removed.
 */
#include "ui/frames/frame_map.h"

namespace qor::ui {

skin_frame* frame_map::find(wsl::hwnd window) {
    std::lock_guard guard(lock_);
    const auto it = frames_.find(window);
    return it == frames_.end() ? nullptr : it->second.get();
}

skin_frame* frame_map::add(std::unique_ptr<skin_frame> frame) {
    std::lock_guard guard(lock_);
    auto& slot = frames_[frame->window];
    slot = std::move(frame);
    return slot.get();
}

std::unique_ptr<skin_frame> frame_map::remove(wsl::hwnd window) {
    std::lock_guard guard(lock_);
    const auto it = frames_.find(window);
    if (it == frames_.end()) return nullptr;
    std::unique_ptr<skin_frame> frame = std::move(it->second);
    frames_.erase(it);
    return frame;
}

frame_map& program_frames() {
    static frame_map frames;
    return frames;
}

}  // namespace qor::ui
