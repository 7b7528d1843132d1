#pragma once
#include <functional>

#include "platform/alert.h"

typedef struct _GtkWindow GtkWindow;

namespace orda::desk {

// Modal message dialogs, on the main window while it is shown.
class GtkAlerts : public Alerts {
public:
    explicit GtkAlerts(std::function<GtkWindow*()> mainWindow) : mainWindow_(std::move(mainWindow)) {}
    int run(const Alert& alert) override;
    std::optional<std::string> prompt(const Alert& alert, const std::string& text) override;

    // The button a dismissal (Escape, the close button, the end of the run) chooses:
    // one labelled as cancelling, else the default.
    static int dismissedChoice(const std::vector<std::string>& buttons);

private:
    struct Dialog;
    std::function<GtkWindow*()> mainWindow_;
};

}  // namespace orda::desk
