#include "core/auto_lib.h"

#include <memory>
#include <mutex>

#include "core/exception.h"
#include "core/location_error.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/sys/dynamic_library.h"

namespace xstd {
namespace {

constexpr const char* load_function = "xstd::auto_lib::auto_lib";

// The current directory is process-wide: loads that switch it go one at a time.
std::mutex& directory_switch_lock() {
    static std::mutex lock;
    return lock;
}

void* load(const std::string& file) {
    std::string error;
    void* handle = sys::open_library(file, error);
    if (!handle) MIRN_THROW_LOCATION_BECAUSE(load_function, "cannot load '" + file + "': " + error);
    return handle;
}

// Switches the current directory for the object's life; restoring it is
// reported in the log when it fails, the load itself has succeeded by then.
class current_dir_switch {
public:
    explicit current_dir_switch(const std::string& target) : previous_(mirn::get_current_dir()) {
        mirn::change_current_dir(target);
    }
    ~current_dir_switch() {
        try {
            mirn::change_current_dir(previous_);
        } catch (const mirn::exception& e) {
            mirn::log({"auto_lib"}, "cannot restore the current directory: " + e.full_text());
        }
    }
    current_dir_switch(const current_dir_switch&) = delete;
    current_dir_switch& operator=(const current_dir_switch&) = delete;

private:
    std::string previous_;
};

// Loads `file` with the current directory switched to the file's directory.
void* load_in_own_directory(const std::string& file) {
    // A name without "/" is searched for by the loader, not in a directory.
    if (file.find('/') == std::string::npos) return load(file);
    std::lock_guard guard(directory_switch_lock());
    std::string absolute;
    std::unique_ptr<current_dir_switch> in_library_directory;
    try {
        absolute = mirn::expand_filename(file);
        in_library_directory = std::make_unique<current_dir_switch>(mirn::directory_part(absolute));
    } catch (const mirn::exception& cause) {
        throw mirn::exception(load_function, 20005, &cause, {__FILE__, __LINE__, load_function});
    }
    return load(absolute);
}

}  // namespace

auto_lib::auto_lib(const std::string& file, bool change_directory)
    : file_(file), handle_(change_directory ? load_in_own_directory(file) : load(file)) {}

auto_lib::~auto_lib() { sys::close_library(handle_); }

void* get_proc(const auto_lib& library, const std::string& symbol) {
    std::string error;
    void* address = sys::library_symbol(library.handle(), symbol, error);
    if (!address) {
        MIRN_THROW_LOCATION_BECAUSE("xstd::get_proc",
                                    "'" + symbol + "' in '" + library.file() + "': " + error);
    }
    return address;
}

}  // namespace xstd

