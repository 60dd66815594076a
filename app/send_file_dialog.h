#pragma once
// Asks the person which file or folder the file-transfer plugin sends: a
// field for its path (a leading "~" is the home folder), OK and Cancel. OK
// with a path that names nothing keeps the dialog open and says why.

#include <optional>
#include <string>

#include "ui/dialogs/dialog_host.h"

namespace qor {

class send_file_dialog : public ui::dialog_host {
public:
    static constexpr std::intptr_t path_id = 1001;
    static constexpr std::intptr_t message_id = 1002;

    // `start`: the path the field starts with.
    send_file_dialog(wsl::hwnd owner, std::string start) : dialog_host(owner), path_(std::move(start)) {}
    // The chosen path after OK, nothing after Cancel.
    std::optional<std::string> choose();

protected:
    bool on_init() override;
    void on_command(wsl::wparam command) override;

private:
    std::string path_;
};

// Why `path` cannot be sent, empty when it names a file or folder.
std::string unsendable_reason(const std::string& path);

}  // namespace qor
