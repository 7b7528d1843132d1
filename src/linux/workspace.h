#pragma once
#include <functional>

#include "platform/workspace.h"

typedef struct _GtkWindow GtkWindow;

namespace orda::desk {

// Default handlers, the file manager and the launcher entry of the desktop.
class DesktopWorkspace : public Workspace {
public:
    // `mainWindow` answers the main window once it exists (else null).
    explicit DesktopWorkspace(std::function<GtkWindow*()> mainWindow);
    ~DesktopWorkspace() override;

    void openUrl(const std::string& url) override;
    void openUrlChecked(const std::string& url, std::function<void(bool)> done) override;
    void revealFile(const std::string& path) override;
    void setBadge(std::optional<long long> count) override;
    void requestAttention() override;

private:
    void launcherUpdate(void* properties);  // a floating GVariant a{sv}
    std::function<GtkWindow*()> mainWindow_;
    GtkWindow* watched_ = nullptr;  // the window whose focus clears the attention request
};

}  // namespace orda::desk
