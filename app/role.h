#pragma once
// The role the program plays, decided by the program file's name (never by
// its folders): a name that contains "qordesk" (in any letter case) is the
// desk, else one that contains "qorclient" is the client, else the user is
// asked.

#include <functional>
#include <string>
#include <string_view>

namespace qor {

enum class role { client, desk };

// The question asked when the name decides nothing; Yes (true) means client.
// The caller shows it as a message box with these texts and
// `role_question_flags`; a box without a display answers its default.
using role_question = std::function<bool()>;
inline constexpr const char* role_question_text = "client ?";
inline constexpr const char* role_question_caption = "client";
inline constexpr unsigned role_question_flags = 0x50004;  // MB_YESNO|MB_SETFOREGROUND|MB_TOPMOST

role detect_role(std::string_view program_path, const role_question& ask);

// The window class of the role, which also names its configuration section:
// "QORClientGlim" or "QORDeskGlim".
const char* window_class_name(role r);

}  // namespace qor
