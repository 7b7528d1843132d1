#pragma once
#include <functional>

#include "platform/chooser.h"

typedef struct _GtkWindow GtkWindow;

namespace orda::desk {

// A modal message dialog with a pop-up list of choices, on the main window while it is shown.
class GtkChooser : public Chooser {
public:
    explicit GtkChooser(std::function<GtkWindow*()> mainWindow)
        : mainWindow_(std::move(mainWindow)) {}
    ChooserResult run(const ChooserRequest& request) override;

private:
    std::function<GtkWindow*()> mainWindow_;
};

}  // namespace orda::desk
