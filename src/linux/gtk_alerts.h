#pragma once
#include <functional>

#include "linux/modal_alerts.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace orda::desk {

// Modal message dialogs, on the main window while it is shown; one at a time (see
// ModalAlerts).
class GtkAlerts : public ModalAlerts {
public:
    explicit GtkAlerts(std::function<GtkWindow*()> mainWindow) : mainWindow_(std::move(mainWindow)) {}

protected:
    int show(const Alert& alert) override;
    std::optional<std::string> showPrompt(const Alert& alert, const std::string& text) override;
    void raiseOpen() override;
    void later(std::function<void()> task) override;

private:
    struct Dialog;
    std::function<GtkWindow*()> mainWindow_;
    GtkWidget* open_ = nullptr;
};

}  // namespace orda::desk
