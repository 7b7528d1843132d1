#pragma once
#include <functional>

#include "platform/setup_window.h"

typedef struct _GtkWindow GtkWindow;

namespace orda::desk {

// The setup window in GTK 3: a titled, closable window of 580 × 640 whose rows, field and
// buttons carry their accessible names over AT-SPI. Closing only hides it. It first opens
// beside `mainWindow` while that is shown (not over the middle, where the main window's
// page centres its text), else in the middle of the screen; later it opens where it was.
class GtkSetupWindows : public SetupWindows {
public:
    explicit GtkSetupWindows(std::function<GtkWindow*()> mainWindow = nullptr)
        : mainWindow_(std::move(mainWindow)) {}
    std::unique_ptr<SetupWindow> createSetupWindow(const SetupWindowSpec& spec) override;
    // The desktop icon that stands for a row's symbol name.
    static const char* iconFor(const std::string& symbol);

private:
    std::function<GtkWindow*()> mainWindow_;
};

}  // namespace orda::desk
