#pragma once
#include <functional>
#include <vector>

#include "platform/menu.h"

// A section of the status menu that a reply rebuilds: the capture questions, today's to-dos.
namespace orda::Abschnitt {

// Puts `neu` in place of `items`, the section's items now in `menu`, at the position
// `anfang()` gives once the section's old items that stay no longer count (clamped to the
// menu); `items` then holds what stands there.
//
// A poll usually brings what the menu shows already. An old item that matches a new one
// (same kind, tag, accelerator, check state kind, represented value and whether it has an
// action; in order) stays in the menu and takes the new one's texts and states, so an
// unchanged reply changes nothing at all and a changed text is a property change, not a
// new layout that panels must read again (and an open menu would flicker with). The
// kept item keeps its own action: every action of a section must depend on nothing but
// the item's own tag and states.
void ersetzen(Menu& menu, std::vector<Menu::Item>& items, const std::vector<Menu::Item>& neu,
              const std::function<int()>& anfang);

}  // namespace orda::Abschnitt
