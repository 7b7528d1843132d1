#pragma once
#include <functional>

#include "linux/modal_alerts.h"
#include "platform/chooser.h"

typedef struct _GtkWindow GtkWindow;

namespace orda::desk {

// A modal message dialog with a pop-up list of choices, on the main window while it is
// shown; one modal dialog at a time with the alerts.
class GtkChooser : public Chooser {
public:
    GtkChooser(std::function<GtkWindow*()> mainWindow, ModalAlerts& modal)
        : mainWindow_(std::move(mainWindow)), modal_(modal) {}
    ChooserResult run(const ChooserRequest& request) override;

private:
    ChooserResult show(const ChooserRequest& request);
    std::function<GtkWindow*()> mainWindow_;
    ModalAlerts& modal_;
};

}  // namespace orda::desk
