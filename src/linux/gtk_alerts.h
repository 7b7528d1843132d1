#pragma once
#include <functional>

#include "platform/alert.h"

typedef struct _GtkWindow GtkWindow;

namespace orda::desk {

// Modal message dialogs, on the main window while it is shown.
class GtkAlerts : public Alerts {
public:
    explicit GtkAlerts(std::function<GtkWindow*()> mainWindow) : mainWindow_(std::move(mainWindow)) {}
    // `modal(true)` before a dialog's own loop starts, `modal(false)` after it ended: the
    // logic's timers wait meanwhile.
    void onModal(std::function<void(bool running)> modal) { modal_ = std::move(modal); }

    // Never a second dialog over the first: one asked for meanwhile is answered as
    // dismissed at once, without being shown.
    int run(const Alert& alert) override;
    std::optional<std::string> prompt(const Alert& alert, const std::string& text) override;

    // The button a dismissal (Escape, the close button, the end of the run) chooses:
    // one labelled as cancelling, else the default.
    static int dismissedChoice(const std::vector<std::string>& buttons);

private:
    struct Dialog;
    std::function<GtkWindow*()> mainWindow_;
    std::function<void(bool)> modal_;
    bool open_ = false;
};

}  // namespace orda::desk
