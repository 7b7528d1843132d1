#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "linux/user_activation.h"
#include "platform/alert.h"
#include "platform/application.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace orda::desk {

class GtkMainWindow;
class KeyFilePreferences;
class MenuBar;

// The application object: GtkApplication "de.tannvolk.OrdaViza", one instance per user
// session. A second launch activates the first one and ends.
class GtkApp : public Application {
public:
    explicit GtkApp(KeyFilePreferences& prefs);
    ~GtkApp() override;
    GtkApp(const GtkApp&) = delete;
    GtkApp& operator=(const GtkApp&) = delete;

    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    int run(int argc, char** argv);

    std::unique_ptr<WebView> createWebView(const WebViewConfig& config) override;
    std::unique_ptr<MainWindow> createMainWindow(const MainWindowSpec& spec,
                                                 WebView& content) override;
    void setMainMenu(std::shared_ptr<Menu> menu) override;
    std::unique_ptr<StatusItem> createStatusItem() override;
    void terminate() override;
    void showAbout() override;
    void afterFirstPage(std::function<void()> work) override;

    // The main window while it exists, for dialogs, the urgency hint and window commands.
    GtkMainWindow* mainWindow() const { return mainWindow_; }
    GtkWindow* mainGtkWindow() const;
    // Where web views ask their questions (camera, microphone).
    void setAlerts(Alerts* alerts) { alerts_ = alerts; }

private:
    class Window;
    void activated();
    void sessionEnds();
    void quitNow();
    void firstPageLoaded();
    void runStartWork();
    void dropStartWork();

    GtkApplication* app_;
    KeyFilePreferences& prefs_;
    ApplicationDelegate* delegate_ = nullptr;
    UserActivation activation_;  // clicks of tray hosts, for raising the main window
    std::unique_ptr<MenuBar> menuBar_;
    std::shared_ptr<Menu> pendingMenu_;  // set before the window exists
    bool iconsSet_ = false;
    GtkMainWindow* mainWindow_ = nullptr;
    Alerts* alerts_ = nullptr;
    bool launched_ = false, terminated_ = false;
    unsigned signalSources_[3] = {};
    // Launch work held until the first page is there (afterFirstPage).
    std::vector<std::function<void()>> startWork_;
    bool firstPage_ = false, viewWatched_ = false;
    unsigned startSource_ = 0, startFallback_ = 0;
};

}  // namespace orda::desk
