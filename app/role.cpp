#include "app/role.h"

#include "core/text.h"

namespace qor {

role detect_role(std::string_view program_path, const role_question& ask) {
    const std::string path = xstd::to_lower(program_path);
    if (path.find("qordesk") != std::string::npos) return role::desk;
    if (path.find("qorclient") != std::string::npos) return role::client;
    return ask && ask() ? role::client : role::desk;
}

const char* window_class_name(role r) {
    return r == role::client ? "QORClientGlim" : "QORDeskGlim";
}

}  // namespace qor
