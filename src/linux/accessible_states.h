#pragma once

namespace orda::desk {

// GTK 3 answers no state set at all for a window, button, entry or label once the widget
// has been destroyed while assistive technology still holds its accessible (a card
// answered over AT-SPI, a closed dialog); the AT-SPI bridge then logs criticals whenever
// a client reads its cache. From this call on they answer "defunct", as every other
// destroyed widget does. Once, after GTK is initialised.
void answerDefunctForDestroyedWidgets();

}  // namespace orda::desk
