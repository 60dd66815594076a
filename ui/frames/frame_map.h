#pragma once
// The process's skinned windows: window handle -> record. The lock is held
// only while a record is looked up, added or removed; a record is used and
// freed on its window's thread.

#include <map>
#include <memory>
#include <mutex>

#include "platform/wsl/types.h"
#include "ui/frames/skin_frame.h"

namespace qor::ui {

class frame_map {
public:
    skin_frame* find(wsl::hwnd window);
    skin_frame* add(std::unique_ptr<skin_frame> frame);
    std::unique_ptr<skin_frame> remove(wsl::hwnd window);

private:
    std::mutex lock_;  // guards frames_
    std::map<wsl::hwnd, std::unique_ptr<skin_frame>> frames_;
};

frame_map& program_frames();

}  // namespace qor::ui
