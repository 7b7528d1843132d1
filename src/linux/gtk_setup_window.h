#pragma once
#include "platform/setup_window.h"

namespace orda::desk {

// The setup window in GTK 3: a titled, closable window of 580 × 640 whose rows, field and
// buttons carry their accessible names over AT-SPI. Closing only hides it. Centred on the
// screen when first shown, later where it was.
class GtkSetupWindows : public SetupWindows {
public:
    std::unique_ptr<SetupWindow> createSetupWindow(const SetupWindowSpec& spec) override;
    // The desktop icon that stands for a row's symbol name.
    static const char* iconFor(const std::string& symbol);
};

}  // namespace orda::desk
