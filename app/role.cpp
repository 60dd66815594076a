#include "app/role.h"

#include "core/text.h"

namespace qor {

role detect_role(std::string_view program_path, const role_question& ask) {
    // Only the file name counts: a copy in a folder named after the other
    // role ("qordesk-try/qorclient") keeps the role of its own name.
    const std::size_t slash = program_path.rfind('/');
    const std::string name =
        xstd::to_lower(slash == std::string_view::npos ? program_path : program_path.substr(slash + 1));
    if (name.find("qordesk") != std::string::npos) return role::desk;
    if (name.find("qorclient") != std::string::npos) return role::client;
    return ask && ask() ? role::client : role::desk;
}

const char* window_class_name(role r) {
    return r == role::client ? "QORClientGlim" : "QORDeskGlim";
}

}  // namespace qor
