#pragma once
// Opening a link of rich text in the browser. A text that this program did
// not write (a chat line from the other side, a plugin's text) could name a
// local file or a scheme handler; its links open only with http, https or
// mailto.

#include <string>
#include <string_view>

namespace qor::ui {

// True when the address may be opened: any non-empty address of our own
// text, only "http://", "https://" and "mailto:" addresses (scheme in any letter case)
// of text from elsewhere.
bool link_may_open(std::string_view url, bool text_from_elsewhere);

// Opens the address through open_url ($BROWSER, else xdg-open) when it may
// be opened; otherwise logs why not and returns false.
bool open_rich_link(const std::string& url, bool text_from_elsewhere);

}  // namespace qor::ui
