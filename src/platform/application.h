#pragma once
#include <functional>
#include <memory>

#include "platform/menu.h"
#include "platform/status_item.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace orda {

// The application object and the things only it can create.
class Application {
public:
    virtual ~Application() = default;
    virtual std::unique_ptr<WebView> createWebView(const WebViewConfig& config) = 0;
    // The window takes the web view as its content; the view must outlive it.
    virtual std::unique_ptr<MainWindow> createMainWindow(const MainWindowSpec& spec,
                                                         WebView& content) = 0;
    virtual void setMainMenu(std::shared_ptr<Menu> menu) = 0;
    virtual std::unique_ptr<StatusItem> createStatusItem() = 0;
    virtual void terminate() = 0;  // asks the delegate first (quit question)
    virtual void showAbout() {}
    // Launch work the main window's first page does not need (tray item, setup check): the
    // desktop runs it once that page (or the status page) has loaded or failed, so that it
    // does not compete with the page's start. Without such a moment, at once.
    virtual void afterFirstPage(std::function<void()> work) { work(); }
};

}  // namespace orda

namespace orda {

// What the application object reports to the one application delegate.
class ApplicationDelegate {
public:
    enum class TerminateReply { Now, Cancel };
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
    virtual bool applicationShouldHandleReopen() = 0;  // a second launch, or the launcher clicked
    virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
    // `sessionEnding`: the desktop session logs out or shuts down.
    virtual TerminateReply applicationShouldTerminate(bool sessionEnding) = 0;
    virtual void applicationWillTerminate() = 0;
};

}  // namespace orda
