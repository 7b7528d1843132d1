#include "linux/main_window.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "linux/glib_util.h"
#include "linux/keyfile_preferences.h"
#include "linux/system.h"
#include "linux/user_activation.h"

namespace orda::desk {

namespace {
constexpr guint kSaveDelayMs = 500;
// Room for the title bar: GTK measures the window without the window manager's, and a
// window as high as the work area would put it above the top. On Wayland GTK's own title
// bar and a compositor's border (sway's floating windows) can both come on top.
constexpr long long kTitleBar = 64;
constexpr ScreenRect kSmallest{0, 0, 320, 240};  // below this the page is of no use
// The frame's side and bottom borders, which GTK does not count either.
constexpr long long kBorder = 8;

std::vector<ScreenRect> inside(std::vector<ScreenRect> areas) {
    for (auto& area : areas) {
        area.x += kBorder;
        area.width = std::max(area.width - 2 * kBorder, 1LL);
        area.height = std::max(area.height - kBorder, 1LL);
    }
    return areas;
}
}  // namespace

GtkMainWindow::GtkMainWindow(GtkApplication* app, const MainWindowSpec& spec, GtkWidget* content,
                             KeyFilePreferences& prefs)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      content_(GTK_WIDGET(g_object_ref(content))),
      prefs_(prefs),
      contentSize_(spec.contentSize) {
    gtk_application_add_window(app, GTK_WINDOW(window_));
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    minContentSize_ = spec.minContentSize;
    fitDefaultSize(0);
    gtk_box_pack_end(GTK_BOX(box_), content_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    gtk_widget_show_all(box_);
    connectSignals();
}

GtkMainWindow::~GtkMainWindow() {
    if (saveTimer_) g_source_remove(saveTimer_);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_container_remove(GTK_CONTAINER(box_), content_);
    if (bar_) gtk_container_remove(GTK_CONTAINER(box_), bar_);
    g_object_unref(content_);
    gtk_widget_destroy(window_);
}

GtkWindow* GtkMainWindow::window() const { return GTK_WINDOW(window_); }

void GtkMainWindow::setMenuBar(GtkWidget* bar, GtkAccelGroup* accelerators) {
    if (bar_ || !bar) return;
    bar_ = bar;
    gtk_box_pack_start(GTK_BOX(box_), bar_, FALSE, FALSE, 0);
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators);
    int barHeight = 0;
    gtk_widget_get_preferred_height(bar_, nullptr, &barHeight);
    barHeight_ = barHeight;
    if (!frameName_.empty() && prefs_.frame(frameName_)) return;  // the saved size wins
    // The content keeps its size; the window grows by the bar.
    fitDefaultSize(barHeight);
}

ScreenRect GtkMainWindow::minimumFor(const std::vector<ScreenRect>& areas, int barHeight) {
    // The minimum applies to the content; the menu bar comes on top of it. A screen smaller
    // than that (1400x1000 at GDK_SCALE=2 is 700x500) lowers it, so the window still fits.
    long long width = (long long)minContentSize_.width, height = (long long)minContentSize_.height;
    if (!areas.empty()) {
        const ScreenRect& area = areas.front();
        width = std::clamp(area.width, kSmallest.width, width);
        height = std::clamp(area.height - kTitleBar - barHeight, kSmallest.height, height);
    }
    gtk_widget_set_size_request(content_, int(width), int(height));
    return {0, 0, width, height + barHeight};
}

void GtkMainWindow::fitDefaultSize(int barHeight) {
    // The first start's size, made smaller where the screen is (1280x860 does not fit 1280x800).
    barHeight_ = barHeight;
    ScreenRect frame{0, 0, (long long)contentSize_.width, (long long)contentSize_.height + barHeight};
    const auto areas = inside(workAreas());
    const ScreenRect minimum = minimumFor(areas, barHeight);
    if (!areas.empty()) {
        frame.x = areas.front().x;
        frame.y = areas.front().y;
        frame = fitFrame(frame, {areas.front()}, kTitleBar, minimum);
    }
    gtk_window_set_default_size(GTK_WINDOW(window_), int(frame.width), int(frame.height));
}

void GtkMainWindow::setKeyClaimed(std::function<bool(unsigned, unsigned)> claimed) {
    keyClaimed_ = std::move(claimed);
}

void GtkMainWindow::connectSignals() {
    // Closing only hides: the application lives on in the tray.
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer me) -> gboolean {
                         static_cast<GtkMainWindow*>(me)->hide();
                         return TRUE;
                     }),
                     this);
    g_signal_connect(window_, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer me) -> gboolean {
                         static_cast<GtkMainWindow*>(me)->windowState(event->changed_mask,
                                                                      event->new_window_state);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer me) -> gboolean {
                         static_cast<GtkMainWindow*>(me)->scheduleSave();
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer me) -> gboolean {
                         auto* self = static_cast<GtkMainWindow*>(me);
                         const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
                         if (event->keyval != GDK_KEY_F11 || mods != 0) return FALSE;
                         if (self->keyClaimed_ && self->keyClaimed_(GDK_KEY_F11, 0)) return FALSE;
                         self->toggleFullScreen();
                         return TRUE;
                     }),
                     this);
}

void GtkMainWindow::windowState(unsigned changed, unsigned now) {
    maximized_ = now & GDK_WINDOW_STATE_MAXIMIZED;
    if (!(changed & GDK_WINDOW_STATE_FULLSCREEN)) return;
    fullScreen_ = now & GDK_WINDOW_STATE_FULLSCREEN;
    const auto& observer = fullScreen_ ? entered_ : left_;
    if (observer) intoLogic("full screen", observer);
}

void GtkMainWindow::setFullScreenObservers(std::function<void()> entered,
                                           std::function<void()> left) {
    entered_ = std::move(entered);
    left_ = std::move(left);
}

void GtkMainWindow::center() {
    GtkWindow* window = GTK_WINDOW(window_);
    if (!gtk_widget_get_realized(window_)) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        return;
    }
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                                            gtk_widget_get_window(window_));
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void GtkMainWindow::restoreAndSaveFrame(const std::string& name) {
    frameName_ = name;
    const auto frame = prefs_.frame(name);
    if (!frame) return;
    GtkWindow* window = GTK_WINDOW(window_);
    // Saved in logical pixels; the monitors may have changed since (another screen, another
    // scale): the frame is fitted to the work area it is on now.
    const auto screens = workAreas();
    const auto areas = inside(screens);
    const ScreenRect saved{frame->x, frame->y, frame->width, frame->height};
    const ScreenRect minimum = minimumFor(areas, barHeight_);
    const ScreenRect fitted = fitFrame(saved, areas, kTitleBar, minimum);
    gtk_window_set_default_size(window, int(fitted.width), int(fitted.height));
    if (gtk_widget_get_realized(window_)) gtk_window_resize(window, int(fitted.width), int(fitted.height));
    // A frame from a monitor that is gone keeps the centred place; Wayland ignores moves.
    bool onScreen = false;
    for (const auto& area : screens)
        onScreen = onScreen || (saved.x >= area.x && saved.y >= area.y &&
                                saved.x < area.x + area.width && saved.y < area.y + area.height);
    if (onScreen) {
        gtk_window_set_position(window, GTK_WIN_POS_NONE);
        gtk_window_move(window, int(fitted.x), int(fitted.y));
    }
}

void GtkMainWindow::scheduleSave() {
    if (frameName_.empty() || saveTimer_) return;
    saveTimer_ = g_timeout_add(
        kSaveDelayMs,
        [](gpointer me) -> gboolean {
            auto* self = static_cast<GtkMainWindow*>(me);
            self->saveTimer_ = 0;
            self->saveFrame();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkMainWindow::saveFrame() {
    if (frameName_.empty() || !gtk_widget_get_visible(window_)) return;
    // Only the normal frame is worth restoring.
    if (fullScreen_ || maximized_) return;
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED)) return;
    KeyFilePreferences::Frame frame;
    gtk_window_get_position(GTK_WINDOW(window_), &frame.x, &frame.y);
    gtk_window_get_size(GTK_WINDOW(window_), &frame.width, &frame.height);
    prefs_.setFrame(frameName_, frame);
}

void GtkMainWindow::present() {
    gtk_window_deiconify(GTK_WINDOW(window_));
    if (activation_) activation_->present(GTK_WINDOW(window_));
    else gtk_window_present(GTK_WINDOW(window_));
}

void GtkMainWindow::hide() {
    if (saveTimer_) {
        g_source_remove(saveTimer_);
        saveTimer_ = 0;
    }
    saveFrame();
    gtk_widget_hide(window_);
}

bool GtkMainWindow::isVisible() const { return gtk_widget_get_visible(window_); }

bool GtkMainWindow::isKey() const { return gtk_window_is_active(GTK_WINDOW(window_)); }

Size GtkMainWindow::frameSize() const {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return {double(width), double(height)};
}

void GtkMainWindow::toggleFullScreen() {
    if (fullScreen_)
        gtk_window_unfullscreen(GTK_WINDOW(window_));
    else
        gtk_window_fullscreen(GTK_WINDOW(window_));
}

void GtkMainWindow::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

void GtkMainWindow::toggleMaximized() {
    if (maximized_)
        gtk_window_unmaximize(GTK_WINDOW(window_));
    else
        gtk_window_maximize(GTK_WINDOW(window_));
}

}  // namespace orda::desk
