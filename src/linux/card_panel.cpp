/*
 * Draws the floating card and its narrow tab as a GTK 3 window, placed as a layer surface where
 * layer-shell is available and as an ordinary window otherwise. GtkCardPanel picks the display,
 * loads style and icons once and opens windows; GtkCardWindow rebuilds its content for the full
 * card or the tab, and reports clicks, keys, search text and swipes to CardWindowEvents through
 * intoLogic. A new content is measured by fittingSize, placed by setFrame and moved by slideIn or
 * slideOut. The window refuses the keyboard until a click or focus() asks for it, and hands it
 * back on focus loss, parking as a tab or sliding out.
 */
#include "linux/card_panel.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <malloc.h>

#include <cmath>
#include <map>
#include <utility>

#include "linux/accessible_states.h"
#include "linux/glib_util.h"
#include "linux/gtk_style.h"
#include "linux/layer_shell.h"
#include "linux/resources.h"

namespace orda::desk {

namespace {

// Space around the card for its shadow, where the screen composites.
constexpr int kSchatten = 16;
// Corner radii of the full card and of the tab; malen picks between them by tab_.
constexpr double kRadius = 18, kTabRadius = 14;
// With the insets of 12 on both sides the card is 316 + 24 = 340 wide, the figure fittingSize
// starts from; change both together.
constexpr int kInnen = 316;  // card width less the insets
// After the pointer left a card that has the keyboard, the keyboard goes back (layer
// surfaces: some compositors never move it away from an on-demand surface themselves).
constexpr unsigned kTastaturZurueckMs = 2000;

// The sheet is added for the whole screen, so each selector starts at .orda-karte, the class of
// the card window; without it the rules would restyle the program's other windows. The further
// class names are the ones the builders below hand to klasse() and label().
const char* const kCss = R"(
.orda-karte label { color: rgba(0,0,0,0.85); text-shadow: none; }
.orda-karte .titel { font-size: 13px; font-weight: 600; }
.orda-karte .text { font-size: 11.5px; color: rgba(0,0,0,0.55); }
.orda-karte .badge { background-color: rgb(240,180,189); border-radius: 15px; }
.orda-karte .badge image { color: rgb(41,41,41); }
.orda-karte button { background-image: none; border: none; box-shadow: none; text-shadow: none;
                     border-radius: 8px; min-height: 0; min-width: 0; padding: 0; outline-offset: -2px; }
.orda-karte button.knopf { background-color: rgba(0,0,0,0.08); padding: 0 11px; min-height: 26px; }
.orda-karte button.knopf label { font-size: 12px; font-weight: 500; }
.orda-karte button.zeile { background-color: rgba(0,0,0,0.05); }
.orda-karte button.zeile .zeilentitel { font-size: 12.5px; font-weight: 500; }
.orda-karte button.zeile .grund { font-size: 10.5px; color: rgba(0,0,0,0.55); }
.orda-karte button.zeile image { color: rgba(0,0,0,0.55); }
.orda-karte button.umschalter { background-color: rgba(0,0,0,0); min-height: 26px; }
.orda-karte button.umschalter label { font-size: 11.5px; font-weight: 500; color: rgba(0,0,0,0.55); }
.orda-karte button.umschalter image { color: rgba(0,0,0,0.55); }
.orda-karte button.tab { background-color: rgba(0,0,0,0); }
.orda-karte button.tab image { color: rgba(0,0,0,0.85); }
.orda-karte button:hover { background-color: rgba(240,180,189,0.34); }
.orda-karte .leer { font-size: 12px; color: rgba(0,0,0,0.55); }
.orda-karte entry { font-size: 12px; background-color: rgb(255,255,255); background-image: none;
                    color: rgba(0,0,0,0.85); border: 1px solid rgba(0,0,0,0.18); box-shadow: none;
                    caret-color: rgba(0,0,0,0.85); }
.orda-karte entry image { color: rgba(0,0,0,0.55); }
.orda-karte entry selection { background-color: rgb(240,180,189); color: rgb(0,0,0); }
.orda-karte button:focus { outline-style: none; box-shadow: inset 0 0 0 2px rgb(176,46,76); }
.orda-karte entry:focus { outline-style: none; border-color: rgb(176,46,76);
                          box-shadow: inset 0 0 0 1px rgb(176,46,76); }
.orda-karte flowboxchild { padding: 0; }
.orda-karte .akzent { background-color: rgb(240,180,189); border-radius: 1.5px; }
)";

void setName(GtkWidget* widget, const std::string& name) { accessibleName(widget, name); }

// A left-aligned label that gives way instead of widening the card. With lines above 1 it wraps up
// to that many lines and then ends in an ellipsis; the limit works only with both wrapping and
// ellipsizing on. klasse may be null for no style class.
GtkWidget* label(const std::string& text, const char* klasse, int lines) {
    GtkWidget* l = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    if (lines > 1) {
        gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(l), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_lines(GTK_LABEL(l), lines);
        // Asks for the width of one character as its natural size; hexpand then stretches the
        // label over the room there is. Otherwise a long text would ask for its full length and
        // push the card wider.
        gtk_label_set_max_width_chars(GTK_LABEL(l), 1);
    }
    gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
    gtk_widget_set_hexpand(l, TRUE);
    if (klasse) gtk_style_context_add_class(gtk_widget_get_style_context(l), klasse);
    return l;
}

// A symbol image; an empty one when the symbol has no icon.
GtkWidget* symbolBild(const std::string& symbol, int px, GdkScreen* screen) {
    const std::string name = GtkCardPanel::iconName(symbol);
    GtkIconTheme* theme = gtk_icon_theme_get_for_screen(screen);
    // The empty image still takes the size request a caller gives it, so a row without an icon
    // keeps its title in line with the others.
    if (name.empty() || !gtk_icon_theme_has_icon(theme, name.c_str())) return gtk_image_new();
    GtkWidget* image = gtk_image_new_from_icon_name(name.c_str(), GTK_ICON_SIZE_BUTTON);
    gtk_image_set_pixel_size(GTK_IMAGE(image), px);
    return image;
}

void klasse(GtkWidget* w, const char* k) { styleClass(w, k); }

// The monitor a card at this point of the desktop belongs to.
GdkMonitor* monitorBei(GdkDisplay* d, int x, int y) {
    // Falls back to the primary monitor and then to the first, as a display need not name a
    // primary one. The result can still be null when there is no monitor at all, so callers check
    // it.
    GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
    if (!m) m = gdk_display_get_primary_monitor(d);
    return m ? m : gdk_display_get_monitor(d, 0);
}

// Adds a rounded rectangle to the path, clockwise from the top right; cairo joins the four arcs by
// straight lines. With nurLinks the right-hand arcs move out by r, so the right edge of the shape
// proper stays square: x 16, w 34, r 14 give right = 64, and the arcs start at 50, which is just x
// + w.
void roundedPath(cairo_t* cr, double x, double y, double w, double h, double r, bool nurLinks) {
    const double right = nurLinks ? x + w + r : x + w;
    // Without a new sub-path cairo would draw a line from the previous current point to the first
    // arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, right - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// One card on the screen, either full or folded to a tab. The GTK window lives as long as this
// object, while the content inside rahmen_ is destroyed and built anew by showFull and showTab.
// Signal handlers, timeouts and the frame callback hold a bare pointer to this object, which is
// why it is tied to one address and the destructor has to undo the sources.
class GtkCardWindow : public CardWindow {
public:
    GtkCardWindow(const std::string& title, CardWindowEvents& events, GdkScreen* screen)
        : events_(events), screen_(screen) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // Takes a reference of its own beside the one GTK holds for a toplevel, so window_ stays a
        // valid pointer through gtk_widget_destroy in the destructor.
        g_object_ref_sink(window_);
        GtkWindow* w = GTK_WINDOW(window_);
        gtk_window_set_screen(w, screen_);
        gtk_window_set_title(w, title.c_str());
        gtk_window_set_decorated(w, FALSE);
        gtk_window_set_keep_above(w, TRUE);
        gtk_window_set_skip_taskbar_hint(w, TRUE);
        gtk_window_set_skip_pager_hint(w, TRUE);
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
        // The keyboard stays where the user types until the user clicks into the card.
        gtk_window_set_focus_on_map(w, FALSE);
        // tastaturNehmen turns this on and tastaturAbgeben off again.
        gtk_window_set_accept_focus(w, FALSE);
        gtk_window_stick(w);
        // malen paints the background; otherwise GTK would lay its own window background beneath
        // the card.
        gtk_widget_set_app_paintable(window_, TRUE);
        klasse(window_, "orda-karte");

        // Transparency needs both an RGBA visual and a running compositor. Only then is there room
        // for a shadow; pad_ stays 0 otherwise, and malen takes that as the sign to draw an opaque
        // card. The visual has to be set before the window is realized.
        GdkVisual* rgba = gdk_screen_get_rgba_visual(screen_);
        if (rgba && gdk_screen_is_composited(screen_)) {
            gtk_widget_set_visual(window_, rgba);
            pad_ = kSchatten;
        }
#ifdef GDK_WINDOWING_WAYLAND
        if (GDK_IS_WAYLAND_DISPLAY(gdk_screen_get_display(screen_)) && LayerShell::get()) {
            // The top layer: above windows, below panels' menus, tooltips and notifications.
            // No output is named, so the compositor puts the card where the user works.
            layer_ = LayerShell::get();
            // Turning the window into a layer surface has to come before it is first shown, and
            // the other layer settings build on it. The anchors at the top and right fix the edges
            // from which setzen counts its margins.
            layer_->initForWindow(w);
            layer_->setLayer(w, GTK_LAYER_SHELL_LAYER_TOP);
            layer_->setNamespace(w, "orda-viza-karte");
            layer_->setAnchor(w, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
            layer_->setAnchor(w, GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
            layer_->setKeyboardMode(w, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        }
#endif
        // GDK delivers scroll and crossing events only to windows that ask for them; rollen and
        // the tracking of drinnen_ depend on these.
        gtk_widget_add_events(window_, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                           GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
        // The shadow's room around the card.
        rahmen_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        // pad_ must have its final value by now, since the margins are not set again later.
        gtk_widget_set_margin_start(rahmen_, pad_);
        gtk_widget_set_margin_end(rahmen_, pad_);
        gtk_widget_set_margin_top(rahmen_, pad_);
        gtk_widget_set_margin_bottom(rahmen_, pad_);
        gtk_container_add(GTK_CONTAINER(window_), rahmen_);
        // Returning FALSE lets GTK go on and draw the content over the painted background.
        g_signal_connect(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) {
                             static_cast<GtkCardWindow*>(self)->malen(cr);
                             return FALSE;
                         }), this);
        // Connected handlers run before GtkWindow's own, which passes keys to the focused widget.
        // Escape is therefore seen here first, even while the search field has the focus.
        g_signal_connect(window_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) -> gboolean {
                             return static_cast<GtkCardWindow*>(self)->taste(e);
                         }), this);
        g_signal_connect(window_, "scroll-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer self) -> gboolean {
                             static_cast<GtkCardWindow*>(self)->rollen(e);
                             return TRUE;
                         }), this);
        g_signal_connect(window_, "enter-notify-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventCrossing*, gpointer self) -> gboolean {
                             // Coming back within the delay cancels the pending return of the
                             // keyboard that draussen started.
                             auto* s = static_cast<GtkCardWindow*>(self);
                             s->drinnen_ = true;
                             if (s->zurueck_) g_source_remove(s->zurueck_);
                             s->zurueck_ = 0;
                             return FALSE;
                         }), this);
        g_signal_connect(window_, "leave-notify-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, gpointer self) -> gboolean {
                             // With the detail INFERIOR the pointer only went from the window into
                             // a child window, such as that of a button, and is still on the card.
                             if (e->detail != GDK_NOTIFY_INFERIOR)
                                 static_cast<GtkCardWindow*>(self)->draussen();
                             return FALSE;
                         }), this);
        g_signal_connect(window_, "delete-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                             // A close request from the window manager is passed on as Escape, and
                             // TRUE keeps GTK from destroying the window, so the receiver of the
                             // events decides what becomes of the card.
                             auto* s = static_cast<GtkCardWindow*>(self);
                             intoLogic("card close", [s] { s->events_.keyPressed(*s, CardKey::escape); });
                             return TRUE;
                         }), this);
        g_signal_connect(window_, "size-allocate",
                         G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                             // The input region is kept in window coordinates and has to follow a
                             // new size.
                             static_cast<GtkCardWindow*>(self)->eingabeFlaeche();
                         }), this);
        g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<GtkCardWindow*>(self)->verwirklicht();
                         }), this);
        g_signal_connect(window_, "notify::is-active", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                             auto* s = static_cast<GtkCardWindow*>(self);
                             // Second half of tastaturNehmen: the surface asked for the keyboard
                             // as exclusive, and now that it is active it eases to on demand. The
                             // check of tastatur_ keeps a card that has already given the keyboard
                             // up from asking again.
                             if (s->layer_ && s->tastatur_ && gtk_window_is_active(GTK_WINDOW(s->window_)))
                                 s->layer_->setKeyboardMode(GTK_WINDOW(s->window_),
                                                             GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
                         }), this);
        g_signal_connect(window_, "focus-out-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer self) -> gboolean {
                             // Losing the focus ends the permission too, so the next use of the
                             // keyboard needs a fresh click or focus().
                             static_cast<GtkCardWindow*>(self)->tastaturAbgeben();
                             return FALSE;
                         }), this);
        // A click anywhere on the card, seen before the control that gets it: from now on
        // the card may have the keyboard.
        // A click anywhere on the card, seen before the control that gets it (and left to
        // that control): from now on the card may have the keyboard.
        klick_ = gtk_gesture_multi_press_new(window_);
        // 0 stands for all mouse buttons; the default would be the primary one alone.
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(klick_), 0);
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(klick_), GTK_PHASE_CAPTURE);
        g_signal_connect(klick_, "pressed", G_CALLBACK(+[](GtkGestureMultiPress* g, gint, gdouble x, gdouble y, gpointer self) {
                             GtkGesture* gesture = GTK_GESTURE(g);
                             const GdkEvent* e = gtk_gesture_get_last_event(
                                 gesture, gtk_gesture_get_last_updated_sequence(gesture));
                             // Denying the sequence gives the press up to the widget below;
                             // claimed here, buttons would no longer be clicked.
                             gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_DENIED);
                             auto* s = static_cast<GtkCardWindow*>(self);
                             // The time of the press goes along because window managers use it to
                             // tell a wanted activation from a stolen focus. The keyboard comes
                             // first, then the field that is to have it within the card.
                             s->tastaturNehmen(e ? gdk_event_get_time(e) : GDK_CURRENT_TIME);
                             s->sucheBei(x, y);
                         }), this);
    }

    // Marks the object dead first, so an animation end already queued in the main loop is dropped
    // instead of calling back. The frame callback and the timeouts carry a bare pointer to this
    // object and have to go before it does; the window is destroyed after them and its last own
    // reference released at the end.
    ~GtkCardWindow() override {
        *lebt_ = false;
        if (vorher_) g_object_unref(std::exchange(vorher_, nullptr));
        animationStoppen();
        if (zurueck_) g_source_remove(zurueck_);
        if (nachsehen_) g_source_remove(nachsehen_);
        g_object_unref(klick_);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }

    // Builds the whole card from the view, top to bottom: header, list, search field, footer, and
    // the foldable list with its toggle. Parts the view lacks leave their pointer null, and the
    // other methods test for that. The old content is destroyed first, so each of those pointers
    // must be set anew here before something reads it.
    void showFull(const CardFullView& v) override {
        inhaltLeeren();
        tab_ = false;
        GtkWidget* stapel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 9);
        gtk_widget_set_size_request(stapel, kInnen, -1);
        // The same inset on all four sides, set by calling each margin setter in turn: 12 + 316 +
        // 12 = 340.
        for (auto seite : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end,
                           &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom})
            seite(stapel, 12);

        GtkWidget* kopf = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
        gtk_widget_set_size_request(kopf, kInnen, -1);
        GtkWidget* badge = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        klasse(badge, "badge");
        // 30 by 30 with the style sheet's radius of 15 makes a full circle.
        gtk_widget_set_size_request(badge, 30, 30);
        gtk_widget_set_valign(badge, GTK_ALIGN_CENTER);
        // The heart stands for each badge that is neither the exclamation mark nor the clock.
        const char* zeichen = v.badge == CardBadge::exclamation ? "exclamationmark"
                              : v.badge == CardBadge::clock     ? "clock.fill"
                                                                : "heart.fill";
        GtkWidget* bild = symbolBild(zeichen, 13, screen_);
        gtk_widget_set_halign(bild, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(bild, GTK_ALIGN_CENTER);
        gtk_widget_set_size_request(bild, 30, 30);
        gtk_container_add(GTK_CONTAINER(badge), bild);
        gtk_box_pack_start(GTK_BOX(kopf), badge, FALSE, FALSE, 0);
        GtkWidget* spalte = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
        gtk_widget_set_valign(spalte, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(spalte), label(v.title, "titel", 2), FALSE, FALSE, 0);
        if (!v.text.empty()) gtk_box_pack_start(GTK_BOX(spalte), label(v.text, "text", 4), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(kopf), spalte, TRUE, TRUE, 0);
        if (v.mainButton) {
            GtkWidget* k = klein(*v.mainButton, CardControl::mainButton, 0);
            gtk_widget_set_valign(k, GTK_ALIGN_CENTER);
            gtk_box_pack_end(GTK_BOX(kopf), k, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(stapel), kopf, FALSE, FALSE, 0);

        // Null tells fillList, sucheTaste and erstesZiel that this card has no list.
        liste_ = nullptr;
        if (v.hasList) {
            liste_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
            gtk_box_pack_start(GTK_BOX(stapel), liste_, FALSE, FALSE, 0);
            fillList(v.rows, v.emptyText);
        }
        suche_ = nullptr;
        if (v.searchPlaceholder) {
            suche_ = gtk_search_entry_new();
            gtk_entry_set_placeholder_text(GTK_ENTRY(suche_), v.searchPlaceholder->c_str());
            gtk_widget_set_size_request(suche_, kInnen, -1);
            setName(suche_, *v.searchPlaceholder);
            // "changed" comes with each edit, while the search entry's own "search-changed" waits
            // for a pause. The handler's id is kept so that clearSearch can silence it.
            geaendert_ = g_signal_connect(suche_, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer self) {
                auto* s = static_cast<GtkCardWindow*>(self);
                const std::string text = gtk_entry_get_text(GTK_ENTRY(e));
                intoLogic("card search", [s, &text] { s->events_.searchChanged(*s, text); });
            }), this);
            // Arrow keys lead into the list; a key that sucheTaste does not take goes on to the
            // entry for normal editing.
            g_signal_connect(suche_, "key-press-event",
                             G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) -> gboolean {
                                 return static_cast<GtkCardWindow*>(self)->sucheTaste(e);
                             }), this);
            g_signal_connect(suche_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                auto* s = static_cast<GtkCardWindow*>(self);
                intoLogic("card return", [s] { s->events_.keyPressed(*s, CardKey::returnKey); });
            }), this);
            gtk_box_pack_start(GTK_BOX(stapel), suche_, FALSE, FALSE, 0);
        }
        if (!v.footer.empty()) {
            // Equal widths in as many lines as the labels need: a long label wraps the
            // buttons onto a second line instead of widening the card.
            GtkWidget* fuss = gtk_flow_box_new();
            gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(fuss), TRUE);
            gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(fuss), GTK_SELECTION_NONE);
            gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(fuss), 6);
            gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(fuss), 6);
            gtk_flow_box_set_min_children_per_line(GTK_FLOW_BOX(fuss), 1);
            // One line may hold all the buttons: three labels stand side by side if they fit and
            // otherwise break into two or three lines.
            gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(fuss), static_cast<guint>(v.footer.size()));
            gtk_widget_set_size_request(fuss, kInnen, -1);
            for (size_t i = 0; i < v.footer.size(); ++i) {
                GtkWidget* k = klein(v.footer[i], CardControl::footer, i);
                gtk_container_add(GTK_CONTAINER(fuss), k);
                // The cell is no stop of its own for the keyboard: the button is.
                gtk_widget_set_can_focus(gtk_widget_get_parent(k), FALSE);
            }
            gtk_box_pack_start(GTK_BOX(stapel), fuss, FALSE, FALSE, 0);
        }
        // showTab and a card without further rows leave these null, which setToggle takes as
        // nothing to do.
        umschalter_ = mehrListe_ = nullptr;
        if (!v.more.empty()) {
            GtkWidget* mehr = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
            umschalter_ = gtk_button_new();
            klasse(umschalter_, "umschalter");
            gtk_widget_set_size_request(umschalter_, kInnen, 26);
            verbinden(umschalter_, CardControl::toggle, 0);
            GtkWidget* inhalt = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
            gtk_widget_set_halign(inhalt, GTK_ALIGN_CENTER);
            // Text and symbol stay empty here; setToggle fills them once the content is in place.
            umschalterText_ = gtk_label_new("");
            umschalterBild_ = gtk_image_new();
            gtk_box_pack_start(GTK_BOX(inhalt), umschalterText_, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(inhalt), umschalterBild_, FALSE, FALSE, 0);
            gtk_container_add(GTK_CONTAINER(umschalter_), inhalt);
            gtk_box_pack_start(GTK_BOX(mehr), umschalter_, FALSE, FALSE, 0);
            mehrListe_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
            for (size_t i = 0; i < v.more.size(); ++i)
                gtk_box_pack_start(GTK_BOX(mehrListe_), zeile(v.more[i], CardControl::more, i), FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(mehr), mehrListe_, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(stapel), mehr, FALSE, FALSE, 0);
        }
        inhaltSetzen(stapel);
        // Has to follow inhaltSetzen: that shows all widgets and then hides the foldable list, so
        // an expanded state set any earlier would be lost.
        if (umschalter_) setToggle(v.toggle);
    }

    // Replaces the rows of the list, for a new search result for instance, without touching the
    // search field or its text. The window is not fitted to the new height here; fittingSize
    // reports it and setFrame applies it. Does nothing on a card without a list or on a tab.
    void fillList(const std::vector<CardRowView>& rows, const std::string& emptyText) override {
        if (!liste_) return;
        // The returned list is a copy, so destroying the children does not disturb the walk over
        // it; the copy itself is freed afterwards.
        GList* kinder = gtk_container_get_children(GTK_CONTAINER(liste_));
        for (GList* k = kinder; k; k = k->next) gtk_widget_destroy(GTK_WIDGET(k->data));
        g_list_free(kinder);
        for (size_t i = 0; i < rows.size(); ++i)
            gtk_box_pack_start(GTK_BOX(liste_), zeile(rows[i], CardControl::row, i), FALSE, FALSE, 0);
        // The hint stands in for missing rows. It is a plain label that cannot take the focus, so
        // arrow keys and erstesZiel pass over it.
        if (rows.empty() && !emptyText.empty()) {
            GtkWidget* l = label(emptyText, "leer", 1);
            gtk_box_pack_start(GTK_BOX(liste_), l, FALSE, FALSE, 0);
        }
        // New widgets start hidden, and a card already on the screen gets no other show call for
        // them.
        gtk_widget_show_all(liste_);
    }

    // Updates text, symbol and spoken name of the toggle and folds the list below it in or out in
    // one go, so that label and state agree. The height changes with it, and fittingSize counts
    // the list only while it is visible.
    void setToggle(const CardToggleView& t) override {
        if (!umschalter_) return;
        gtk_label_set_text(GTK_LABEL(umschalterText_), t.title.c_str());
        const std::string icon = GtkCardPanel::iconName(t.symbol);
        gtk_image_set_from_icon_name(GTK_IMAGE(umschalterBild_), icon.c_str(), GTK_ICON_SIZE_BUTTON);
        gtk_image_set_pixel_size(GTK_IMAGE(umschalterBild_), 9);
        setName(umschalter_, t.accessibleName);
        gtk_widget_set_visible(mehrListe_, t.expanded);
    }

    std::string searchText() const override {
        return suche_ ? gtk_entry_get_text(GTK_ENTRY(suche_)) : "";
    }

    void clearSearch() override {
        if (!suche_) return;
        // Emptying the field from code must not come back as searchChanged, as if the user had
        // deleted the text; the handler is blocked just for this one call.
        g_signal_handler_block(suche_, geaendert_);
        gtk_entry_set_text(GTK_ENTRY(suche_), "");
        g_signal_handler_unblock(suche_, geaendert_);
    }

    // Swaps the content for the narrow tab with a single button. The keyboard is handed back
    // before the content goes, since the tab is not meant to hold on to it.
    void showTab(const CardTabView& v) override {
        tastaturAbgeben();
        inhaltLeeren();
        tab_ = true;
        // These widgets were destroyed with the old content. Without the reset, a click or an
        // arrow key would reach into freed widgets, and inhaltSetzen would hide one of them.
        liste_ = suche_ = umschalter_ = mehrListe_ = nullptr;
        GtkWidget* tab = gtk_overlay_new();
        gtk_widget_set_size_request(tab, 34, 56);
        GtkWidget* knopf = gtk_button_new();
        klasse(knopf, "tab");
        // Leaves the button 34 - 10 - 2 = 22 wide and 56 - 4 - 4 = 48 high, with room on the left
        // for the accent bar.
        gtk_widget_set_margin_start(knopf, 10);
        gtk_widget_set_margin_end(knopf, 2);
        gtk_widget_set_margin_top(knopf, 4);
        gtk_widget_set_margin_bottom(knopf, 4);
        gtk_container_add(GTK_CONTAINER(knopf), symbolBild("questionmark", 13, screen_));
        gtk_widget_set_tooltip_text(knopf, v.tooltip.c_str());
        setName(knopf, v.accessibleName);
        verbinden(knopf, CardControl::tab, 0);
        gtk_container_add(GTK_CONTAINER(tab), knopf);
        GtkWidget* akzent = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        klasse(akzent, "akzent");
        gtk_widget_set_size_request(akzent, 3, 26);
        gtk_widget_set_halign(akzent, GTK_ALIGN_START);
        gtk_widget_set_valign(akzent, GTK_ALIGN_CENTER);
        // The bar covers x 5 to 8 and so ends before the button, which starts at 10.
        gtk_widget_set_margin_start(akzent, 5);
        gtk_overlay_add_overlay(GTK_OVERLAY(tab), akzent);
        gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(tab), akzent, TRUE);
        inhaltSetzen(tab);
    }

    // The size the current content wants, without the shadow's room; x and y are 0 and carry no
    // position. The height is asked for at the chosen width, because wrapped labels grow taller as
    // the card gets narrower. Without content the size is zero.
    CardRect fittingSize() override {
        if (!inhalt_) return {0, 0, 0, 0};
        // The content's own minimum decides when it needs more than the card's width.
        int minBreite = 0, natBreite = 0;
        gtk_widget_get_preferred_width(inhalt_, &minBreite, &natBreite);
        // Normally 340 for the card and 34 for the tab; a content whose minimum is 360 makes the
        // card 360.
        const int breite = std::max(tab_ ? 34 : kInnen + 24, minBreite);
        int min = 0, nat = 0;
        gtk_widget_get_preferred_height_for_width(inhalt_, breite, &min, &nat);
        return {0, 0, static_cast<double>(breite), static_cast<double>(nat)};
    }

    // Takes the rectangle of the visible card in desktop coordinates and sizes the window with the
    // shadow's room around it: a card of 340 by 100 with pad_ 16 gives a window of 372 by 132.
    void setFrame(const CardRect& f) override {
        frame_ = f;
        const int w = static_cast<int>(std::lround(f.width)) + 2 * pad_;
        const int h = static_cast<int>(std::lround(f.height)) + 2 * pad_;
        // A shown window keeps the size it measured for its old content while a resize is
        // pending: run that resize first, then measure the window with the new content and
        // size so it does not grow back to a stale, taller height (a card back from its tab).
        gtk_container_check_resize(GTK_CONTAINER(window_));
        gtk_widget_queue_resize(window_);
        gtk_widget_set_size_request(window_, w, h);
        gtk_window_resize(GTK_WINDOW(window_), w, h);
        GtkRequisition kleinst;
        gtk_widget_get_preferred_size(window_, &kleinst, nullptr);
        // Uses the current offset rather than 0, so a new frame during a slide does not make the
        // card jump to its resting place.
        setzen(versatz_);
        gtk_widget_queue_draw(window_);
    }

    CardRect frame() const override { return frame_; }

    // Brings the card from distance to the right of its frame to its place while fading it in. A
    // slide still running is dropped first, and the movement starts over from the full distance.
    // setFrame has to come before it, since the place is taken from frame_.
    void slideIn(double distance, double seconds, CardCurve curve) override {
        animationStoppen();
        eingabe_ = true;
        eingabeFlaeche();
        // Transparent and shifted before it is shown; in the other order the card could flash at
        // its resting place for a frame.
        gtk_widget_set_opacity(window_, 0);
        setzen(distance);
        if (!gtk_widget_get_visible(window_)) {
            gtk_widget_show(window_);
        }
        if (GdkWindow* g = gtk_widget_get_window(window_)) gdk_window_raise(g);
        // With a distance of 360 and an eased progress of 0.25 the card stands 270 to the right at
        // an opacity of 0.25. No end is reported, hence the null callback.
        animieren(seconds, [this, distance, curve](double t) {
            const double e = cardCurveAt(curve, t);
            setzen(distance * (1 - e));
            gtk_widget_set_opacity(window_, e);
        }, nullptr, true);
    }

    // Moves the card away to distance while fading it out, then calls done from the main loop. The
    // window stays shown, though invisible, until orderOut hides it. The keyboard and the pointer
    // are given up at the start, so nobody types into or clicks on a card that is leaving.
    void slideOut(double distance, double seconds, CardCurve curve, std::function<void()> done) override {
        animationStoppen();
        tastaturAbgeben();
        eingabe_ = false;
        eingabeFlaeche();
        // Starts from where the card is, so one interrupted while sliding in turns round without a
        // jump: from 100 towards 360, half way is 100 + 260 * 0.5 = 230.
        const double von = versatz_;
        animieren(seconds, [this, von, distance, curve](double t) {
            const double e = cardCurveAt(curve, t);
            setzen(von + (distance - von) * e);
            gtk_widget_set_opacity(window_, 1 - e);
        }, std::move(done));
    }

    // Hides at once. A slide that is still running is dropped and its done is not called.
    void orderOut() override {
        animationStoppen();
        gtk_widget_hide(window_);
    }
    bool visible() const override { return gtk_widget_get_visible(window_); }
    // drinnen_ alone is not enough: a card that slides out counts as left even if the pointer
    // still rests on it.
    bool pointerInside() const override { return drinnen_ && eingabe_; }
    // Tells whether the window really has the keyboard, whereas tastatur_ says only that it may
    // have it.
    bool isKey() const override { return gtk_window_is_active(GTK_WINDOW(window_)); }

    // Gives the card the keyboard without a click, for a request from the program, and puts the
    // focus on the first useful control. A hidden card is left alone.
    void focus() override {
        if (!gtk_widget_get_visible(window_)) return;
        guint32 zeit = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
        // No click of ours to take the time from: the X server's current time says the
        // request is as new as the user's last action (window managers refuse 0).
        if (GdkWindow* g = gtk_widget_get_window(window_); g && GDK_IS_X11_WINDOW(g)) {
            zeit = gdk_x11_get_server_time(g);
            gdk_x11_window_set_user_time(g, zeit);
        }
#endif
        // tastaturNehmen returns early when the card already has the permission and then does not
        // bring the window to the front, so that is done here in this case.
        const bool schon = tastatur_;
        tastaturNehmen(zeit);
        if (schon) gtk_window_present_with_time(GTK_WINDOW(window_), zeit);
        if (GtkWidget* erstes = erstesZiel()) gtk_widget_grab_focus(erstes);
    }

private:
    // Where the keyboard starts on the card: the search field, else the list's first row,
    // else the first button (the header's, the footer's).
    GtkWidget* erstesZiel() const {
        if (suche_ && gtk_widget_get_mapped(suche_)) return suche_;
        if (GtkWidget* zeile = liste_ ? erstesFokussierbares(liste_) : nullptr) return zeile;
        return inhalt_ ? erstesFokussierbares(inhalt_) : nullptr;
    }

    // Searches depth first in the order of the children and accepts buttons alone. Hidden or
    // insensitive branches are skipped whole, so a folded list offers no target, and a button's
    // inside is not searched.
    static GtkWidget* erstesFokussierbares(GtkWidget* w) {
        if (!gtk_widget_get_visible(w) || !gtk_widget_get_sensitive(w)) return nullptr;
        if (gtk_widget_get_can_focus(w) && GTK_IS_BUTTON(w)) return w;
        if (!GTK_IS_CONTAINER(w) || GTK_IS_BUTTON(w)) return nullptr;
        GList* kinder = gtk_container_get_children(GTK_CONTAINER(w));
        GtkWidget* gefunden = nullptr;
        for (GList* k = kinder; k && !gefunden; k = k->next)
            gefunden = erstesFokussierbares(GTK_WIDGET(k->data));
        g_list_free(kinder);
        return gefunden;
    }

    // Destroys the content with everything in it. The pointers to single parts are not reset here;
    // showFull and showTab do that right after, before other code runs.
    void inhaltLeeren() {
        if (inhalt_) gtk_widget_destroy(inhalt_);
        inhalt_ = nullptr;
    }

    // Puts a finished content tree into the frame and shows it. Aligned to the top left, it keeps
    // its own size when the window is larger for a while instead of being stretched.
    void inhaltSetzen(GtkWidget* inhalt) {
        inhalt_ = inhalt;
        gtk_widget_set_halign(inhalt, GTK_ALIGN_START);
        gtk_widget_set_valign(inhalt, GTK_ALIGN_START);
        gtk_container_add(GTK_CONTAINER(rahmen_), inhalt);
        gtk_widget_show_all(rahmen_);
        // show_all has just revealed the foldable list as well; it starts folded until setToggle
        // says otherwise.
        if (mehrListe_) gtk_widget_hide(mehrListe_);
    }

    // What a button reports when it is clicked: its kind and its position among the rows, footer
    // buttons or further rows of the view it was built from.
    struct Ziel {
        GtkCardWindow* self;
        CardControl control;
        size_t index;
    };

    // Ties a button to CardWindowEvents::clicked. The Ziel belongs to the signal connection and is
    // deleted with it. GLib holds the closure while it runs, so a click that rebuilds the content,
    // and thereby destroys its own button, still reads a valid Ziel.
    void verbinden(GtkWidget* knopf, CardControl control, size_t index) {
        g_signal_connect_data(knopf, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                                  auto* z = static_cast<Ziel*>(data);
                                  intoLogic("card click", [z] {
                                      z->self->events_.clicked(*z->self, z->control, z->index);
                                  });
                              }),
                              new Ziel{this, control, index},
                              +[](gpointer data, GClosure*) { delete static_cast<Ziel*>(data); },
                              GConnectFlags(0));
    }

    GtkWidget* klein(const std::string& titel, CardControl control, size_t index) {
        GtkWidget* k = gtk_button_new_with_label(titel.c_str());
        // A label longer than the card shortens instead of widening it.
        if (GtkWidget* l = gtk_bin_get_child(GTK_BIN(k)); GTK_IS_LABEL(l)) {
            gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
            gtk_label_set_max_width_chars(GTK_LABEL(l), 40);
        }
        klasse(k, "knopf");
        setName(k, titel);
        verbinden(k, control, index);
        return k;
    }

    // Builds one row as a button with a symbol, a title and, if there is one, a detail line below.
    // The row is at least 38 high with the detail and 30 without.
    GtkWidget* zeile(const CardRowView& r, CardControl control, size_t index) {
        GtkWidget* k = gtk_button_new();
        klasse(k, "zeile");
        gtk_widget_set_size_request(k, kInnen, r.detail.empty() ? 30 : 38);
        GtkWidget* reihe = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_margin_start(reihe, 9);
        gtk_widget_set_margin_end(reihe, 9);
        gtk_widget_set_valign(reihe, GTK_ALIGN_CENTER);
        GtkWidget* bild = symbolBild(r.symbol, 12, screen_);
        // A fixed column of 18 for symbols of different widths, so the titles of all rows begin at
        // the same place.
        gtk_widget_set_size_request(bild, 18, -1);
        gtk_box_pack_start(GTK_BOX(reihe), bild, FALSE, FALSE, 0);
        GtkWidget* spalte = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_valign(spalte, GTK_ALIGN_CENTER);
        GtkWidget* titel = label(r.title, "zeilentitel", 1);
        // label() limits the natural width for wrapped text only; a single line needs it here, or
        // a long title would widen the card instead of ending in an ellipsis.
        gtk_label_set_max_width_chars(GTK_LABEL(titel), 1);
        gtk_box_pack_start(GTK_BOX(spalte), titel, FALSE, FALSE, 0);
        if (!r.detail.empty()) {
            GtkWidget* grund = label(r.detail, "grund", 1);
            gtk_label_set_max_width_chars(GTK_LABEL(grund), 1);
            gtk_box_pack_start(GTK_BOX(spalte), grund, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(reihe), spalte, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(k), reihe);
        // The button holds a box instead of a plain label, so assistive technology is given the
        // name explicitly.
        setName(k, r.accessibleName);
        verbinden(k, control, index);
        return k;
    }

    // Places the window distance to the right of its frame.
    void setzen(double versatz) {
        // Remembered for setFrame, which keeps the offset, and for slideOut, which starts from it.
        versatz_ = versatz;
        // The window begins pad_ to the left of and above the card: a frame at x 1500 with pad_ 16
        // puts the window at 1484.
        const int x = static_cast<int>(std::lround(frame_.x + versatz)) - pad_;
        const int y = static_cast<int>(std::lround(frame_.y)) - pad_;
        if (layer_) {
            // Margins from the top right of the output, whichever the compositor chose.
            GdkMonitor* m = monitorBei(gdk_screen_get_display(screen_),
                                       static_cast<int>(frame_.x + frame_.width) - 1,
                                       static_cast<int>(frame_.y));
            // Stands in when no monitor is known, so the margins still come from a defined
            // rectangle.
            GdkRectangle g{0, 0, 1280, 800};
            if (m) gdk_monitor_get_geometry(m, &g);
            const int w = static_cast<int>(std::lround(frame_.width)) + 2 * pad_;
            // On a monitor 1920 wide at x 0, a card at x 1568 with width 340 and pad_ 16 has x =
            // 1552 and w = 372, so the right margin is 1920 - 1924 = -4. At an offset of 360 it
            // becomes -364 and the window lies beyond the edge.
            layer_->setMargin(GTK_WINDOW(window_), GTK_LAYER_SHELL_EDGE_TOP, y - g.y);
            layer_->setMargin(GTK_WINDOW(window_), GTK_LAYER_SHELL_EDGE_RIGHT, g.x + g.width - (x + w));
        } else {
            gtk_window_move(GTK_WINDOW(window_), x, y);
        }
    }

    // The visible card within the window, for the window manager: placement and edge
    // snapping go by the card, not by its shadow. On X11 the window takes part in no focus
    // round (no WM_TAKE_FOCUS): a window manager that hands the focus on when a pop-up or
    // window closes never picks the card.
    void verwirklicht() {
        // GTK's own realize step has run before this handler, so the GDK window exists and the
        // properties GTK put on it can be replaced.
        GdkWindow* g = gtk_widget_get_window(window_);
        if (!g) return;
        if (pad_) gdk_window_set_shadow_width(g, pad_, pad_, pad_, pad_);
#ifdef GDK_WINDOWING_X11
        if (GDK_IS_X11_WINDOW(g)) {
            // GDK converts atoms of the type ATOM to the X server's.
            GdkAtom protokolle[] = {gdk_atom_intern_static_string("WM_DELETE_WINDOW"),
                                    gdk_atom_intern_static_string("_NET_WM_PING")};
            // Replaces the whole list, so the protocols the card still needs are named again:
            // closing arrives as the delete event, and the ping answers whether the program is
            // alive. The count of 2 has to match the array.
            gdk_property_change(g, gdk_atom_intern_static_string("WM_PROTOCOLS"),
                                gdk_atom_intern_static_string("ATOM"), 32, GDK_PROP_MODE_REPLACE,
                                reinterpret_cast<const guchar*>(protokolle), 2);
        }
#endif
    }

    // The user clicked into the card: now it may have the keyboard.
    void tastaturNehmen(guint32 zeit) {
        // Nothing to do while the card slides out or when it has the permission already. The flag
        // is set before the surface asks for the keyboard, because the handler of is-active reads
        // it.
        if (!eingabe_ || tastatur_) return;
        tastatur_ = true;
        GtkWindow* w = GTK_WINDOW(window_);
        gtk_window_set_accept_focus(w, TRUE);
        // A layer surface gets the keyboard at once only as exclusive; once it has it, on
        // demand, so a click elsewhere may take it back where the compositor allows.
        if (layer_) layer_->setKeyboardMode(w, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
        // Must come before the window is presented: afterwards the active window would be the card
        // itself.
        vorherMerken();
        gtk_window_present_with_time(w, zeit);
    }

    // X11: the window that has the keyboard before the card takes it, so the card can
    // hand it back there; the window manager would leave it on a parked card's tab.
    void vorherMerken() {
#ifdef GDK_WINDOWING_X11
        // Layer surfaces get by without this, as the compositor looks after the focus there; on
        // other displays the active window cannot be asked for in this way.
        if (layer_ || !GDK_IS_X11_DISPLAY(gdk_screen_get_display(screen_))) return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GdkWindow* aktiv = gdk_screen_get_active_window(screen_);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!aktiv) return;
        // The call hands over a reference. When the card itself is the active window there is
        // nothing to go back to, so the reference is released and an earlier remembered window
        // stays in place.
        if (aktiv == gtk_widget_get_window(window_)) {
            g_object_unref(aktiv);
            return;
        }
        // Keeps the new reference in vorher_ and lets the older one go.
        if (vorher_) g_object_unref(vorher_);
        vorher_ = aktiv;
#endif
    }

    void vorherZurueck() {
#ifdef GDK_WINDOWING_X11
        // Empties the field at once, so a window is handed the keyboard at most once and a second
        // call finds nothing.
        GdkWindow* vorher = std::exchange(vorher_, nullptr);
        if (!vorher) return;
        GdkWindow* eigenes = gtk_widget_get_window(window_);
        // Only while the card still is the active window. If the user has already gone to another
        // one, pulling the focus back to the remembered window would take it from there.
        if (eigenes && GDK_IS_X11_WINDOW(eigenes) && gtk_window_is_active(GTK_WINDOW(window_)))
            gdk_window_focus(vorher, gdk_x11_get_server_time(eigenes));
        g_object_unref(vorher);
#endif
    }

    // A click on the search field puts the keyboard there, also the click that first
    // lets the card have the keyboard.
    void sucheBei(double x, double y) {
        // The capture gesture on the window sees the click wherever it falls, so the position is
        // translated into the search field and compared with its size. A click elsewhere leaves
        // the focus to the control that was hit.
        if (!suche_ || !gtk_widget_get_mapped(suche_)) return;
        int sx = 0, sy = 0;
        if (!gtk_widget_translate_coordinates(window_, suche_, static_cast<int>(x), static_cast<int>(y), &sx, &sy))
            return;
        if (sx >= 0 && sy >= 0 && sx < gtk_widget_get_allocated_width(suche_) &&
            sy < gtk_widget_get_allocated_height(suche_))
            gtk_widget_grab_focus(suche_);
    }

    // Back to a card that never takes the keyboard by itself.
    void tastaturAbgeben() {
        // The delayed return is settled by this call, whoever made it.
        if (zurueck_) g_source_remove(zurueck_);
        zurueck_ = 0;
        if (!tastatur_) return;
        // Cleared before the focus moves, so the focus-out that follows ends at the check above
        // instead of going through all this again.
        tastatur_ = false;
        GtkWindow* w = GTK_WINDOW(window_);
        gtk_window_set_accept_focus(w, FALSE);
        // Relies on the card still being active, since vorherZurueck does nothing otherwise.
        vorherZurueck();
        if (!layer_) return;
        layer_->setKeyboardMode(w, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        // KWin keeps a layer surface active after its keyboard mode went to none; mapped
        // anew, the card hands the keyboard back to the window the user had.
        if (!nachsehen_)
            nachsehen_ = g_timeout_add(300, +[](gpointer self) -> gboolean {
                auto* s = static_cast<GtkCardWindow*>(self);
                s->nachsehen_ = 0;
                // Looks again after 300 ms. If the user has clicked into the card meanwhile,
                // tastatur_ is set again and the card stays as it is; likewise if it is hidden or
                // no longer active.
                if (!s->tastatur_ && gtk_widget_get_visible(s->window_) &&
                    gtk_window_is_active(GTK_WINDOW(s->window_))) {
                    gtk_widget_hide(s->window_);
                    gtk_widget_show(s->window_);
                }
                return G_SOURCE_REMOVE;
            }, this);
    }

    // Notes that the pointer is gone and, for a layer surface holding the keyboard, starts the
    // delay for giving it back. A delay already running is not extended; entering the card again
    // cancels it.
    void draussen() {
        drinnen_ = false;
        if (!layer_ || !tastatur_ || zurueck_) return;
        zurueck_ = g_timeout_add(kTastaturZurueckMs, +[](gpointer self) -> gboolean {
            auto* s = static_cast<GtkCardWindow*>(self);
            s->zurueck_ = 0;
            s->tastaturAbgeben();
            return G_SOURCE_REMOVE;
        }, this);
    }

    // Up and Down lead from the search field into the results above it.
    gboolean sucheTaste(GdkEventKey* e) {
        // A card without a list, or a key other than Up and Down, is left to the entry. The
        // keypad's arrows have key values of their own and are tested as well.
        if (!liste_ || (e->keyval != GDK_KEY_Down && e->keyval != GDK_KEY_Up &&
                        e->keyval != GDK_KEY_KP_Down && e->keyval != GDK_KEY_KP_Up))
            return FALSE;
        GList* kinder = gtk_container_get_children(GTK_CONTAINER(liste_));
        GtkWidget* ziel = nullptr;
        const bool runter = e->keyval == GDK_KEY_Down || e->keyval == GDK_KEY_KP_Down;
        // Down starts at the first row and Up at the last, and each goes on until a child can take
        // the focus. With only the hint for an empty list none is found, and the key falls through
        // to the entry.
        for (GList* k = runter ? kinder : g_list_last(kinder); k; k = runter ? k->next : k->prev)
            if (gtk_widget_get_can_focus(GTK_WIDGET(k->data))) {
                ziel = GTK_WIDGET(k->data);
                break;
            }
        g_list_free(kinder);
        if (!ziel) return FALSE;
        gtk_widget_grab_focus(ziel);
        return TRUE;
    }

    // Paints the background, with shadow, surface and edge, on each draw; the widgets follow on
    // top. Sizes come from the window's allocation, not from frame_, so the picture fills the
    // window even while a resize is pending.
    void malen(cairo_t* cr) {
        const int w = gtk_widget_get_allocated_width(window_);
        const int h = gtk_widget_get_allocated_height(window_);
        const double r = tab_ ? kTabRadius : kRadius;
        cairo_save(cr);
        // SOURCE replaces the pixels instead of blending, which is the way the transparent fill
        // below can clear them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        if (pad_ == 0) {
            // No compositor: an opaque card with a thin edge.
            cairo_set_source_rgb(cr, 0.97, 0.97, 0.975);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
            cairo_set_line_width(cr, 1);
            // Shifted by half a pixel, the line of width 1 covers whole pixels instead of smearing
            // over two.
            cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
            cairo_stroke(cr);
            cairo_restore(cr);
            return;
        }
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // The visible card inside the window, with the shadow's room taken off on each side.
        const double x = pad_, y = pad_, cw = w - 2.0 * pad_, ch = h - 2.0 * pad_;
        // A soft shadow, a little below the card.
        for (int i = pad_; i > 0; i -= 2) {
            cairo_set_source_rgba(cr, 0, 0, 0, 0.022);
            roundedPath(cr, x - i * 0.6, y - i * 0.4 + 3, cw + i * 1.2, ch + i * 0.9, r + i * 0.6, tab_);
            cairo_fill(cr);
        }
        roundedPath(cr, x, y, cw, ch, r, tab_);
        // Nearly opaque: page text behind the card must not show through.
        cairo_set_source_rgba(cr, 0.965, 0.965, 0.97, 0.985);
        // Keeps the path, so the edge is drawn along the very same outline.
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    // The pointer reaches only the card itself, and nothing while it slides out.
    void eingabeFlaeche() {
        // Before the window is realized GTK stores the shape and applies it later, so the normal
        // region may be set now; an input block is skipped, as nothing can be clicked yet.
        if (!gtk_widget_get_realized(window_)) {
            if (!eingabe_) return;
        }
        // In window coordinates, so it starts at pad_: clicks on the shadow go to whatever lies
        // beneath.
        cairo_rectangle_int_t r{pad_, pad_, static_cast<int>(std::lround(frame_.width)),
                                static_cast<int>(std::lround(frame_.height))};
        // An empty region lets no pointer event in. Passing null instead would remove the shape
        // and open the whole window, shadow included.
        cairo_region_t* region = eingabe_ ? cairo_region_create_rectangle(&r) : cairo_region_create();
        gtk_widget_input_shape_combine_region(window_, region);
        cairo_region_destroy(region);
    }

    // Forwards Escape and lets the receiver say whether the key is used up; other keys go on to
    // the focused widget. erledigt is read right after intoLogic, so the call has to run in place
    // and must not be put off.
    gboolean taste(GdkEventKey* e) {
        if (e->keyval != GDK_KEY_Escape) return FALSE;
        bool erledigt = false;
        intoLogic("card escape", [this, &erledigt] { erledigt = events_.keyPressed(*this, CardKey::escape); });
        return erledigt;
    }

    // Adds up horizontal scrolling and reports a swipe once it passes 50 to the right. The sum
    // lives across events, because one gesture arrives as many small steps.
    void rollen(GdkEventScroll* e) {
        const gint64 jetzt = g_get_monotonic_time();
        // A new gesture: after a pause or a stop event.
        if (jetzt - letzterRoll_ > 400000 || rollEnde_) weg_ = 0;
        letzterRoll_ = jetzt;
        rollEnde_ = false;
        double dx = 0, dy = 0;
        if (e->direction == GDK_SCROLL_SMOOTH) {
            GdkDevice* quelle = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(e));
            // Touchpads and touchscreens send fine deltas, which count 10 per unit; other devices
            // count 20, the same as one notch of a wheel without smooth scrolling.
            const bool fein = quelle && (gdk_device_get_source(quelle) == GDK_SOURCE_TOUCHPAD ||
                                         gdk_device_get_source(quelle) == GDK_SOURCE_TOUCHSCREEN);
            const double schritt = fein ? 10 : 20;
            dx = e->delta_x * schritt;
            dy = e->delta_y * schritt;
            rollEnde_ = gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e));
        } else if (e->direction == GDK_SCROLL_RIGHT) {
            // Single notches of 20 give 20, 40, 60, so the third one in a row triggers the swipe.
            dx = 20;
        } else if (e->direction == GDK_SCROLL_LEFT) {
            // Scrolling back to the left takes away from the sum, which may also fall below 0.
            dx = -20;
        } else {
            dy = 20;
        }
        // Mostly vertical steps are left out, so the sideways drift of an ordinary scroll does not
        // close in on the limit.
        if (std::abs(dx) > std::abs(dy)) weg_ += dx;
        if (weg_ > 50) {
            // Starts again from 0, so a longer gesture needs another 50 before it reports a second
            // time.
            weg_ = 0;
            intoLogic("card swipe", [this] { events_.swiped(*this); });
        }
    }

    // vorlauf: the first frame is already one frame interval in (a slide-in's frame at 0
    // would draw the card invisible, off the screen).
    void animieren(double sekunden, std::function<void(double)> schritt, std::function<void()> fertig,
                   bool vorlauf = false) {
        // Runs schritt with the progress on each frame and fertig once at the end. There is room
        // for one animation only: tick_ is overwritten below, so both slides call animationStoppen
        // first.
        schritt_ = std::move(schritt);
        fertig_ = std::move(fertig);
        dauer_ = std::max(sekunden, 0.0);
        start_ = -1;
        vorlauf_ = vorlauf;
        // A hidden window gets no frames, and with a duration of 0 there is nothing to spread out;
        // both go straight to the end state, or done would never be reported.
        if (dauer_ == 0 || !gtk_widget_get_visible(window_)) {
            animationBeenden();
            return;
        }
        tick_ = gtk_widget_add_tick_callback(window_, +[](GtkWidget*, GdkFrameClock* uhr, gpointer self) -> gboolean {
            auto* s = static_cast<GtkCardWindow*>(self);
            const gint64 t = gdk_frame_clock_get_frame_time(uhr);
            // The clock starts with the first frame drawn rather than with the call, so time spent
            // on laying out the card does not eat up the beginning of the slide.
            if (s->start_ < 0) {
                s->start_ = t;
                s->lead_ = 0;
                // One refresh interval as a head start; without vorlauf_ it stays 0.
                if (s->vorlauf_) gdk_frame_clock_get_refresh_info(uhr, t, &s->lead_, nullptr);
            }
            const double p = cardAnimationProgress(t, s->start_, s->lead_, s->dauer_);
            if (p >= 1) {
                // Returning G_SOURCE_REMOVE takes the callback away, so the id is cleared first;
                // animationStoppen would otherwise try to remove it a second time.
                s->tick_ = 0;
                s->animationBeenden();
                return G_SOURCE_REMOVE;
            }
            s->schritt_(p);
            return G_SOURCE_CONTINUE;
        }, this, nullptr);
    }

    // The last step at once; the end reported from the main loop.
    void animationBeenden() {
        // Progress 1 puts the card exactly on its end position, whichever progress the last frame
        // had.
        if (schritt_) schritt_(1);
        schritt_ = nullptr;
        // Moved out before it is queued, so the end is reported once. Going through the main loop
        // means done does not run inside slideOut or a frame callback, and may therefore get rid
        // of this window.
        if (auto fertig = std::exchange(fertig_, nullptr)) {
            g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
                // The pair holds its own share of lebt_, which outlives the window; if the
                // destructor has set it to false, the call is skipped. The pair is deleted by the
                // source's destroy notify.
                auto* p = static_cast<std::pair<std::shared_ptr<bool>, std::function<void()>>*>(data);
                if (*p->first) intoLogic("card animation", p->second);
                return G_SOURCE_REMOVE;
            }, new std::pair<std::shared_ptr<bool>, std::function<void()>>(lebt_, std::move(fertig)),
            +[](gpointer data) { delete static_cast<std::pair<std::shared_ptr<bool>, std::function<void()>>*>(data); });
        }
    }

    // Drops the running slide where it stands, without its last step and without its end report.
    // An end that animationBeenden has already queued is not called back by this.
    void animationStoppen() {
        if (tick_) gtk_widget_remove_tick_callback(window_, tick_);
        tick_ = 0;
        schritt_ = nullptr;
        fertig_ = nullptr;
    }

    // Held by reference, so the receiver has to outlive the window.
    CardWindowEvents& events_;
    GdkScreen* screen_;
    GtkGesture* klick_ = nullptr;
    // The card may have the keyboard, by a click or by focus(); isKey tells whether it has it.
    bool tastatur_ = false;
    GdkWindow* vorher_ = nullptr;  // X11: where the keyboard was before the card had it
    // Id of the timeout that gives the keyboard back after the pointer left; 0 when none is
    // running.
    guint zurueck_ = 0;
    // Id of the check 300 ms after giving the keyboard back; 0 when none is running.
    guint nachsehen_ = 0;
    GtkWidget* window_ = nullptr;
    GtkWidget* rahmen_ = nullptr;
    // Root of the present content. The list, the search field and the toggle are widgets inside it
    // and die with it, so those pointers own nothing.
    GtkWidget* inhalt_ = nullptr;
    GtkWidget* liste_ = nullptr;
    GtkWidget* suche_ = nullptr;
    GtkWidget* umschalter_ = nullptr;
    GtkWidget* umschalterText_ = nullptr;
    GtkWidget* umschalterBild_ = nullptr;
    GtkWidget* mehrListe_ = nullptr;
    // Handler id on the present search field, of use only while suche_ is set.
    gulong geaendert_ = 0;
    bool tab_ = false;
    const LayerShell* layer_ = nullptr;  // a layer-shell surface
    // Width of the shadow's room on each side; 0 also means drawing without transparency.
    int pad_ = 0;
    // The visible card in desktop coordinates at rest, without shadow and slide offset.
    CardRect frame_;
    // Present distance to the right of frame_; 0 at rest.
    double versatz_ = 0;
    bool drinnen_ = false;
    // False from slideOut until the next slideIn; meanwhile neither clicks nor the keyboard are
    // taken.
    bool eingabe_ = true;
    // Horizontal scrolling summed over the present gesture.
    double weg_ = 0;
    gint64 letzterRoll_ = 0;
    bool rollEnde_ = false;
    // Id of the frame callback; 0 when no slide is running.
    guint tick_ = 0;
    // Frame time in microseconds of the slide's first frame; -1 until that frame comes.
    gint64 start_ = -1;
    gint64 lead_ = 0;
    bool vorlauf_ = false;
    double dauer_ = 0;
    std::function<void(double)> schritt_;
    std::function<void()> fertig_;
    // Shared with queued end reports, which can so tell after the destructor ran that the window
    // is gone.
    std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

CardRect rect(const GdkRectangle& r) {
    return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
            static_cast<double>(r.height)};
}

// Where the cards live: the program's display, except on a Wayland desktop without
// layer-shell (GNOME), where a plain Wayland window can neither be placed nor kept above
// nor kept from taking the keyboard. There the cards go to the X server the desktop runs
// for older programs (DISPLAY, Xwayland), whose window manager places them exactly,
// keeps them above and gives them no focus; the main window stays on Wayland.
GdkDisplay* kartenAnzeige() {
    static GdkDisplay* eigene = nullptr;
    static bool entschieden = false;
    // Without a default display nothing is decided yet, so a later call can still choose.
    GdkDisplay* standard = gdk_display_get_default();
    if (!standard) return nullptr;
    if (!entschieden) {
        // Chosen once and kept: all cards, the style sheet and the monitor queries have to use the
        // same display.
        entschieden = true;
#if defined(GDK_WINDOWING_WAYLAND) && defined(GDK_WINDOWING_X11)
        // A set ORDA_CARDS_ON_WAYLAND, whatever its value, keeps the cards on the program's own
        // display.
        const char* x = g_getenv("DISPLAY");
        if (GDK_IS_WAYLAND_DISPLAY(standard) && !LayerShell::get() && x && *x &&
            !g_getenv("ORDA_CARDS_ON_WAYLAND")) {
            eigene = gdk_display_open(x);
            // GDK may open the name with another backend; such a display would not help, and the
            // cards then fall back to the default one.
            if (eigene && !GDK_IS_X11_DISPLAY(eigene)) eigene = nullptr;
            if (!eigene) g_message("cards: no X display %s beside Wayland, plain windows instead", x);
        }
#endif
    }
    return eigene ? eigene : standard;
}

GdkScreen* kartenSchirm() {
    GdkDisplay* d = kartenAnzeige();
    return d ? gdk_display_get_default_screen(d) : nullptr;
}

// The monitor the user works on: the pointer's, else the active window's (X11 knows
// both; on Wayland the compositor picks the output of a layer surface itself), else the
// primary, else the first.
GdkMonitor* hauptMonitor() {
    GdkDisplay* d = kartenAnzeige();
    if (!d) return nullptr;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(d)) {
        if (GdkSeat* seat = gdk_display_get_default_seat(d))
            if (GdkDevice* zeiger = gdk_seat_get_pointer(seat)) {
                int x = 0, y = 0;
                gdk_device_get_position(zeiger, nullptr, &x, &y);
                // With a single monitor the answer is the same either way, so the pointer counts
                // only from two monitors on.
                if (GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
                    m && gdk_display_get_n_monitors(d) > 1)
                    return m;
            }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (GdkWindow* aktiv = gdk_screen_get_active_window(gdk_display_get_default_screen(d))) {
            // The reference that came with the active window is released before the monitor is
            // returned; the monitor itself belongs to the display.
            GdkMonitor* m = gdk_display_get_monitor_at_window(d, aktiv);
            g_object_unref(aktiv);
            if (m) return m;
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
#endif
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    return m ? m : gdk_display_get_monitor(d, 0);
}

}  // namespace

// Schedules the preparation for a quiet moment after the start: 1.5 gives a timeout of 1500 ms at
// low priority, behind other pending work. A negative value turns this off, and the first open()
// then does the preparation.
GtkCardPanel::GtkCardPanel(double warmUpAfter) {
    if (warmUpAfter < 0) return;
    warmSource_ = g_timeout_add_full(G_PRIORITY_LOW, static_cast<guint>(warmUpAfter * 1000),
                                     +[](gpointer self) -> gboolean {
                                         auto* p = static_cast<GtkCardPanel*>(self);
                                         // The source ends by itself after this call; with the id
                                         // cleared, the destructor does not try to remove it.
                                         p->warmSource_ = 0;
                                         p->warmUp();
                                         return G_SOURCE_REMOVE;
                                     }, this, nullptr);
}

GtkCardPanel::~GtkCardPanel() {
    if (warmSource_) g_source_remove(warmSource_);
}

void GtkCardPanel::warmUp() {
    // If a card was opened before the timeout, the work is done already. Without a display
    // prepare() would have no screen to work on.
    if (prepared_ || !kartenAnzeige()) return;
    // Adding the style sheet restyles every widget on the screen (with the setup window
    // open, most of a first card's time) and the icon path reloads the theme. A hidden card
    // built here as well saved the first card 9 ms but held its widgets' code and caches,
    // about 3 MB, from the start on.
    prepare();
    // The last of the start's work: glibc keeps the pages that the start freed (the
    // launch's replies and menus) inside its heaps; give them back to the system.
    malloc_trim(0);
}

// Does the set-up all cards share, once per panel: the accessible states, the search path for
// icons and the style sheet. open() calls it before it builds a window, so a card finds its icons
// and style even if the warm-up has not run.
void GtkCardPanel::prepare() {
    if (prepared_) return;
    prepared_ = true;
    answerDefunctForDestroyedWidgets();
    const std::string icons = resourcesDir() + "/icons";
    // The cards' own screen, which may belong to another display than the main window; style and
    // icon theme are set per screen.
    GdkScreen* screen = kartenSchirm();
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_for_screen(screen), icons.c_str());
    screenStyle(screen, kCss);
}

// The caller owns the window and closes it by letting the pointer go. events is kept by reference
// and has to live at least as long.
std::unique_ptr<CardWindow> GtkCardPanel::open(const std::string& title, CardWindowEvents& events) {
    prepare();
    return std::make_unique<GtkCardWindow>(title, events, kartenSchirm());
}

// Whole area and usable area of the monitor in use, the latter without the room that panels
// reserve. Empty when there is no display or no monitor.
std::optional<CardScreen> GtkCardPanel::mainScreen() const {
    GdkMonitor* m = hauptMonitor();
    if (!m) return std::nullopt;
    GdkRectangle frame, work;
    gdk_monitor_get_geometry(m, &frame);
    gdk_monitor_get_workarea(m, &work);
    return CardScreen{rect(frame), rect(work)};
}

// The full rectangles of all monitors in the order of the display; empty without a display.
std::vector<CardRect> GtkCardPanel::screenFrames() const {
    std::vector<CardRect> r;
    GdkDisplay* d = kartenAnzeige();
    if (!d) return r;
    for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
        GdkRectangle g;
        gdk_monitor_get_geometry(gdk_display_get_monitor(d, i), &g);
        r.push_back(rect(g));
    }
    return r;
}

bool GtkCardPanel::reducedMotion() const {
    // Starts as TRUE, so without a screen or settings the answer is that motion is welcome.
    gboolean an = TRUE;
    GdkScreen* screen = kartenSchirm();
    if (GtkSettings* s = screen ? gtk_settings_get_for_screen(screen) : nullptr) g_object_get(s, "gtk-enable-animations", &an, nullptr);
    return !an;
}

void GtkCardPanel::announce(const std::string&) {
    // GTK 3 has no announcement call; the new window itself is reported to assistive
    // technology, named by its title.
}

// Translates the symbol names of the views into icon names of the theme, which prepare() extends
// by the program's own folder. An unknown symbol gives an empty string, and symbolBild then shows
// an empty image.
std::string GtkCardPanel::iconName(const std::string& symbol) {
    static const std::map<std::string, std::string> namen = {
        {"folder", "folder-symbolic"},
        {"sparkles", "orda-sparkles-symbolic"},
        {"building.2", "orda-building-symbolic"},
        {"person.2", "orda-people-symbolic"},
        {"checklist", "orda-checklist-symbolic"},
        {"cup.and.saucer", "orda-cup-symbolic"},
        {"play.fill", "media-playback-start-symbolic"},
        {"clock.arrow.circlepath", "document-open-recent-symbolic"},
        {"clock.fill", "orda-clock-symbolic"},
        {"heart.fill", "orda-heart-symbolic"},
        {"exclamationmark", "orda-exclamation-symbolic"},
        {"questionmark", "orda-question-symbolic"},
        {"chevron.down", "pan-down-symbolic"},
        {"chevron.up", "pan-up-symbolic"},
    };
    auto it = namen.find(symbol);
    return it == namen.end() ? "" : it->second;
}

}  // namespace orda::desk
