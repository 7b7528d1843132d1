#include "linux/gtk_application.h"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <utility>

#include "linux/accessible_states.h"
#include "linux/glib_util.h"
#include "linux/main_window.h"
#include "linux/menu_bar.h"
#include "linux/resources.h"
#include "linux/status_notifier.h"
#include "linux/webkit_view.h"
#include "platform/i18n.h"

namespace orda::desk {

// The main window as the logic owns it; tells the application when it goes.
class GtkApp::Window : public GtkMainWindow {
public:
    Window(GtkApp& app, const MainWindowSpec& spec, GtkWidget* content)
        : GtkMainWindow(app.app_, spec, content, app.prefs_), app_(app) {}
    ~Window() override {
        if (app_.mainWindow_ == this) app_.mainWindow_ = nullptr;
    }

private:
    GtkApp& app_;
};

namespace {
bool ownGdkGl = false;

GtkApplication* newApplication() {
    // Before GTK starts: GDK would otherwise load the GL driver at display open only to
    // pick GL-capable visuals, some 50 ms of every start. Nothing here draws with GL (WebKit
    // renders without acceleration, see webkit_view.cpp). A value the user set wins; ours
    // goes again once GTK has read it (GtkApp's startup), so no program we start inherits it.
    if (!g_getenv("GDK_GL")) {
        g_setenv("GDK_GL", "disable", TRUE);
        ownGdkGl = true;
    }
    // X11 window managers match windows to the desktop entry by WM_CLASS, which is the
    // program name; Wayland uses the application id.
    g_set_prgname(kAppId);
    g_set_application_name("Orda Viza");
    return gtk_application_new(kAppId, G_APPLICATION_DEFAULT_FLAGS);
}

// From the shipped PNGs rather than by icon name: the theme would pick the scalable SVG
// and load librsvg into the process for good. Wayland shells take the icon from the desktop
// entry and GTK has no way to hand them one, so there the pictures would only take memory.
// Up to 128 px, the largest window managers' switchers draw from a window's own icons; the
// 256 px picture alone would hold 256 KB for the program's life.
void setDefaultWindowIcon() {
    if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) return;
    GList* icons = nullptr;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        const std::string px = std::to_string(size);
        GChars file(g_build_filename(resourcesDir().c_str(), "icons", "hicolor",
                                     (px + "x" + px).c_str(), "apps",
                                     (std::string(kAppId) + ".png").c_str(), nullptr));
        if (GdkPixbuf* icon = loadPng(file.get()))
            icons = g_list_append(icons, icon);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}
}  // namespace

GtkApp::GtkApp(KeyFilePreferences& prefs) : app_(newApplication()), prefs_(prefs) {
    // Session managers ask before the session ends ("query-end").
    g_object_set(app_, "register-session", TRUE, nullptr);

    g_signal_connect(app_, "startup", G_CALLBACK(+[](GApplication* app, gpointer) {
                         // Closing the window never ends the program; only a quit does.
                         g_application_hold(app);
                         if (std::exchange(ownGdkGl, false)) g_unsetenv("GDK_GL");
                         answerDefunctForDestroyedWidgets();
                     }),
                     this);
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer me) {
                         static_cast<GtkApp*>(me)->activated();
                     }),
                     this);
    g_signal_connect(app_, "query-end", G_CALLBACK(+[](GtkApplication*, gpointer me) {
                         static_cast<GtkApp*>(me)->sessionEnds();
                     }),
                     this);
}

GtkApp::~GtkApp() {
    for (unsigned id : signalSources_)
        if (id) g_source_remove(id);
    dropStartWork();
    menuBar_.reset();
    g_signal_handlers_disconnect_by_data(app_, this);
    g_object_unref(app_);
}

int GtkApp::run(int argc, char** argv) {
    // A polite end from the session or the terminal: no question, clean up, quit.
    auto onSignal = [](gpointer me) -> gboolean {
        static_cast<GtkApp*>(me)->sessionEnds();
        return G_SOURCE_CONTINUE;
    };
    signalSources_[0] = g_unix_signal_add(SIGTERM, onSignal, this);
    signalSources_[1] = g_unix_signal_add(SIGINT, onSignal, this);
    signalSources_[2] = g_unix_signal_add(SIGHUP, onSignal, this);
    return g_application_run(G_APPLICATION(app_), argc, argv);
}

void GtkApp::activated() {
    if (!delegate_) return;
    if (!launched_) {
        launched_ = true;
        intoLogic("launch", [&] { delegate_->applicationDidFinishLaunching(); });
        return;
    }
    // Launched again while running (or the launcher icon clicked).
    intoLogic("reopen", [&] { delegate_->applicationShouldHandleReopen(); });
}

void GtkApp::terminate() {
    if (terminated_ || !delegate_) return;
    auto reply = ApplicationDelegate::TerminateReply::Cancel;
    intoLogic("quit question", [&] { reply = delegate_->applicationShouldTerminate(false); });
    if (reply == ApplicationDelegate::TerminateReply::Now) quitNow();
}

void GtkApp::sessionEnds() {
    if (terminated_ || !delegate_) return;
    // The logic is still asked, but a session end never waits for an answer.
    intoLogic("session end", [&] { delegate_->applicationShouldTerminate(true); });
    quitNow();
}

void GtkApp::quitNow() {
    if (terminated_) return;
    terminated_ = true;
    dropStartWork();  // nothing starts while the program ends
    if (delegate_) intoLogic("will terminate", [&] { delegate_->applicationWillTerminate(); });
    // A dialog's own loop would keep the program alive; end those first.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_DIALOG(w->data) && gtk_window_get_modal(GTK_WINDOW(w->data)))
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(windows);
    g_application_quit(G_APPLICATION(app_));
}

std::unique_ptr<WebView> GtkApp::createWebView(const WebViewConfig& config) {
    auto view = std::make_unique<WebKitView>(config, alerts_);
    // The first view is the main window's: its first page ends the launch's wait.
    if (!std::exchange(viewWatched_, true)) view->onFirstLoad([this] { firstPageLoaded(); });
    return view;
}

namespace {
// After the first page: long enough for its first frames to reach the screen before the
// held work (a setup check runs pgrep on the main loop) takes the main loop.
constexpr unsigned kAfterPageMs = 200;
// A page that takes long (a distant server, a hanging load) holds the work no longer.
constexpr unsigned kStartWorkAtLatestMs = 3000;
}  // namespace

void GtkApp::afterFirstPage(std::function<void()> work) {
    if (terminated_) return;
    startWork_.push_back(std::move(work));
    if (firstPage_) {
        firstPageLoaded();
        return;
    }
    if (!startFallback_)
        startFallback_ = g_timeout_add(kStartWorkAtLatestMs, +[](gpointer me) -> gboolean {
            auto* self = static_cast<GtkApp*>(me);
            self->startFallback_ = 0;
            self->runStartWork();
            return G_SOURCE_REMOVE;
        }, this);
}

void GtkApp::firstPageLoaded() {
    firstPage_ = true;
    if (startWork_.empty() || startSource_) return;
    startSource_ = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, kAfterPageMs,
                                      +[](gpointer me) -> gboolean {
                                          auto* self = static_cast<GtkApp*>(me);
                                          self->startSource_ = 0;
                                          self->runStartWork();
                                          return G_SOURCE_REMOVE;
                                      }, this, nullptr);
}

void GtkApp::runStartWork() {
    auto work = std::move(startWork_);
    dropStartWork();
    if (terminated_) return;
    for (auto& w : work)
        if (delegate_) intoLogic("after first page", w);
}

void GtkApp::dropStartWork() {
    startWork_.clear();
    if (startSource_) g_source_remove(startSource_);
    if (startFallback_) g_source_remove(startFallback_);
    startSource_ = startFallback_ = 0;
}

std::unique_ptr<MainWindow> GtkApp::createMainWindow(const MainWindowSpec& spec, WebView& content) {
    // Only our own web view can be shown in a GTK window.
    auto* view = dynamic_cast<WebKitView*>(&content);
    if (!view) return nullptr;
    // The icons and the menu bar are made here rather than at start-up: by now the web view
    // has launched its processes, which start meanwhile.
    if (!std::exchange(iconsSet_, true)) setDefaultWindowIcon();
    if (pendingMenu_) {
        menuBar_ = std::make_unique<MenuBar>();
        menuBar_->setModel(std::move(pendingMenu_));
    }
    auto window = std::make_unique<Window>(*this, spec, view->widget());
    window->setActivation(&activation_);
    mainWindow_ = window.get();
    if (menuBar_) {
        window->setMenuBar(menuBar_->widget(), menuBar_->accelerators());
        MenuBar* bar = menuBar_.get();
        window->setKeyClaimed([bar](unsigned key, unsigned mods) { return bar->owns(key, mods); });
    }
    return window;
}

void GtkApp::setMainMenu(std::shared_ptr<Menu> menu) {
    if (!menuBar_ && !mainWindow_) {
        pendingMenu_ = std::move(menu);  // built with the window
        return;
    }
    if (!menuBar_) {
        menuBar_ = std::make_unique<MenuBar>();
        if (mainWindow_) {
            mainWindow_->setMenuBar(menuBar_->widget(), menuBar_->accelerators());
            MenuBar* bar = menuBar_.get();
            mainWindow_->setKeyClaimed([bar](unsigned k, unsigned m) { return bar->owns(k, m); });
        }
    }
    menuBar_->setModel(std::move(menu));
}

std::unique_ptr<StatusItem> GtkApp::createStatusItem() {
    return makeStatusNotifierItem(
        resourcesDir() + "/icons",
        [this] {
            if (delegate_)
                intoLogic("tray activate", [&] { delegate_->applicationShouldHandleReopen(); });
        },
        &activation_);
}

void GtkApp::showAbout() {
    gtk_show_about_dialog(mainGtkWindow(), "program-name", "Orda Viza", "logo-icon-name", kAppId,
                          "version", kVersion, "title", _("Über Orda Viza"), nullptr);
}

GtkWindow* GtkApp::mainGtkWindow() const { return mainWindow_ ? mainWindow_->window() : nullptr; }

}  // namespace orda::desk
