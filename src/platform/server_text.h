#pragma once
#include <cstddef>
#include <string>

namespace orda::ServerText {

// Bounds in user-perceived characters for what a server text may take up on screen. They
// lie well above every cut the texts get on their way (titles, to-dos, goals), which stay
// as they are; they only keep a huge reply out of labels, menus and notifications.
inline constexpr size_t kZeile = 200;  // a line: menu item, title, tooltip, card row
inline constexpr size_t kText = 1000;  // running text: card text, notification body, alert

// A text from the server made fit for a menu label or a notification: every control
// character (C0, DEL, C1, the line and paragraph separators) becomes a space, so a tab
// cannot split a two-column line and a line feed cannot add a line; invalid UTF-8 is
// replaced as well. A text of more than `limit` characters keeps its first limit-1 and
// "…". Only the beginning of a long text is ever read.
std::string clean(const std::string& text, size_t limit = kZeile);

}  // namespace orda::ServerText
