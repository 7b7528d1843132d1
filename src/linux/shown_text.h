#pragma once
#include <cstddef>
#include <string>

#include "platform/server_text.h"

namespace orda::desk {

// The last bound before a text is laid out in a label, a dialog or a notification: every
// line through ServerText::clean, at most `maxLines` lines and `limit` characters in all.
// Line breaks stay (alerts put a blank line between message and advice); everything else
// the cleaner does. Only the beginning of a long text is read, so no layout work and no
// copy grows with what a server or the agent sent.
std::string shownText(const std::string& text, size_t limit = ServerText::kText,
                      size_t maxLines = 12);

}  // namespace orda::desk
