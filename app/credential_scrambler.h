#pragma once
// Remembered proxy and login credentials are stored scrambled, never as
// plain text in the settings: 128 bytes of text chained through a running
// byte and written as 256 letters 'A' to 'P'. This hides them from a casual
// look; it is not encryption.

#include <optional>
#include <string>
#include <string_view>

namespace qor {

inline constexpr std::size_t scrambled_text_limit = 127;  // longer texts are cut

// The 256 letters for `text` (its first 127 bytes, up to a zero byte).
std::string scramble_credential(std::string_view text);
// The text back; nothing when `letters` is not 256 letters 'A' to 'P'.
std::optional<std::string> unscramble_credential(std::string_view letters);

}  // namespace qor
