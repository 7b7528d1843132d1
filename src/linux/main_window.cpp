#include "linux/main_window.h"

#include <gtk/gtk.h>

#include "linux/glib_util.h"
#include "linux/keyfile_preferences.h"
#include "linux/user_activation.h"

namespace orda::desk {

namespace {
constexpr guint kSaveDelayMs = 500;

bool onSomeMonitor(int x, int y) {
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkRectangle area;
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        if (x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height)
            return true;
    }
    return false;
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
    gtk_window_set_default_size(GTK_WINDOW(window_), int(spec.contentSize.width),
                                int(spec.contentSize.height));
    // The minimum applies to the content; the menu bar comes on top of it.
    gtk_widget_set_size_request(content_, int(spec.minContentSize.width),
                                int(spec.minContentSize.height));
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
    if (!frameName_.empty() && prefs_.frame(frameName_)) return;  // the saved size wins
    // The content keeps its size; the window grows by the bar.
    int barHeight = 0;
    gtk_widget_get_preferred_height(bar_, nullptr, &barHeight);
    gtk_window_set_default_size(GTK_WINDOW(window_), int(contentSize_.width),
                                int(contentSize_.height) + barHeight);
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
    gtk_window_set_default_size(window, frame->width, frame->height);
    if (gtk_widget_get_realized(window_)) gtk_window_resize(window, frame->width, frame->height);
    // A frame from a monitor that is gone keeps the centred place; Wayland ignores moves.
    if (onSomeMonitor(frame->x, frame->y)) {
        gtk_window_set_position(window, GTK_WIN_POS_NONE);
        gtk_window_move(window, frame->x, frame->y);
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
