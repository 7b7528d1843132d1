/*
 * Builds a window that cannot be resized, with setup rows, an address entry, a notice line and two
 * buttons at the foot, and keeps it current. The constructor lays out the widgets from the spec
 * and records each row's changing parts under its id; the setters later look rows up by that id
 * and ignore ids they do not know. Clicks travel the other way, through intoLogic to the handlers,
 * which may be empty and are therefore tested first. Closing only hides the window and remembers
 * its position, so widgets, texts and state last until the destructor.
 */
#include "linux/gtk_setup_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>

#include "linux/glib_util.h"
#include "linux/gtk_style.h"
#include "linux/shown_text.h"
#include "linux/system.h"

namespace orda::desk {

namespace {

constexpr const char* kCss = R"(
.orda-setup { padding: 0; }
.orda-heading { font-weight: bold; font-size: 22px; }
.orda-description { font-size: 12.5px; }
.orda-symbol { background-color: rgba(240, 180, 189, 0.32); border-radius: 9px;
               min-width: 34px; min-height: 34px; }
.orda-row-title { font-size: 13px; }
.orda-row-text { font-size: 11.5px; }
.orda-check { color: #2ec27e; }
.orda-hinweis { font-size: 11.5px; color: #e66100; }
.orda-rounded { border-radius: 999px; }
)";

void name(GtkWidget* widget, const std::string& text) { accessibleName(widget, text); }

void style(GtkWidget* widget, const char* klass) { styleClass(widget, klass); }

// With wrap set, 60 characters cap the natural width; without that cap a long text would ask for
// one very long line and the window, which follows its content, would grow with it. WORD_CHAR also
// breaks inside a word, so a long address or path without spaces still wraps. A null klass adds no
// style class.
GtkWidget* label(const std::string& text, const char* klass, bool wrap) {
    GtkWidget* l = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    if (wrap) {
        gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(l), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_max_width_chars(GTK_LABEL(l), 60);
    }
    if (klass) style(l, klass);
    return l;
}

struct RowWidgets {
    GtkWidget* box = nullptr;
    GtkWidget* text = nullptr;
    GtkWidget* check = nullptr;
    GtkWidget* button = nullptr;
    std::string title;
};

constexpr int kSymbolPx = 16;
constexpr int kMinContentWidth = 440;
constexpr size_t kHinweis = 480;  // characters of the line under the rows
constexpr long long kFrameRoom = 60;  // the window manager's title bar and a little air
constexpr long long kScrollBelow = 760;  // work area heights the tallest content may not fit

// The raw widget pointers are borrowed from the widget tree, which stays until the destructor;
// only window_ carries a reference of its own. Callbacks get this as their data, so the object
// must not move while the widgets live.
class GtkSetupWindow : public SetupWindow {
public:
    explicit GtkSetupWindow(const SetupWindowSpec& spec) : doneName_(spec.doneName) {
        screenStyle(gdk_screen_get_default(), kCss);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // GTK keeps its own reference to a toplevel and drops it on destroy. This extra one keeps
        // the pointer valid until the destructor releases it.
        g_object_ref_sink(window_);
        // Sized by its content, both ways: a window that cannot be resized follows what its
        // content asks for (wrapped texts at their natural width) whenever that changes.
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        gtk_window_set_icon_name(GTK_WINDOW(window_), kAppId);
        // The window manager's frame with the title and a close button only: a dialog that
        // cannot be minimised or maximised (no empty header band of our own).
        gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
        // The GdkWindow exists only once the widget is realized, so functions and decorations
        // cannot be set directly in the constructor. The handler uses nothing of this object and
        // needs no data.
        g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                             GdkWindow* gdk = gtk_widget_get_window(w);
                             gdk_window_set_functions(gdk, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
                             gdk_window_set_decorations(
                                 gdk, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
                         }), nullptr);
        gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
        style(window_, "orda-setup");

        GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        content_ = stack;
        gtk_widget_set_margin_start(stack, 28);
        gtk_widget_set_margin_end(stack, 28);
        gtk_widget_set_margin_top(stack, 18);
        gtk_widget_set_margin_bottom(stack, 22);
        // Never narrower than the heading and a row's button need; wider where texts ask.
        gtk_widget_set_size_request(stack, kMinContentWidth, -1);
        // On a screen lower than the content can be (a small one at GDK_SCALE=2) the
        // content scrolls; elsewhere the window is exactly as tall as the content (a
        // scrolled window measures wrapped texts at its narrowest and leaves a gap).
        const auto areas = workAreas();
        // Decided once: a work area 720 high gets a scroller, one of 760 or more does not, nor
        // does an unknown screen. Later code takes a null scroller_ as the sign that the height
        // needs no limit.
        if (!areas.empty() && areas.front().height < kScrollBelow) {
            scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
            // Scrolling is vertical only. Both natural sizes are passed on so that the window
            // follows the content until the height limit is reached.
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER,
                                           GTK_POLICY_AUTOMATIC);
            gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller_), TRUE);
            gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller_), TRUE);
            gtk_container_add(GTK_CONTAINER(scroller_), stack);
            gtk_container_add(GTK_CONTAINER(window_), scroller_);
            fitHeightToScreen();
        } else {
            gtk_container_add(GTK_CONTAINER(window_), stack);
        }

        GtkWidget* heading = label(spec.heading, "orda-heading", false);
        gtk_widget_set_margin_bottom(heading, 6);
        gtk_box_pack_start(GTK_BOX(stack), heading, FALSE, FALSE, 0);
        GtkWidget* description = label(spec.description, "orda-description", true);
        style(description, "dim-label");
        gtk_widget_set_margin_bottom(description, 12);
        gtk_box_pack_start(GTK_BOX(stack), description, FALSE, FALSE, 0);

        bool first = true;
        for (const auto& row : spec.rows) {
            gtk_box_pack_start(GTK_BOX(stack), buildRow(row), FALSE, FALSE, 0);
            // The address row belongs right under the first row: rows a, b, c come out as a,
            // address, b, c.
            if (first) {
                first = false;
                gtk_box_pack_start(GTK_BOX(stack), buildAddressRow(spec), FALSE, FALSE, 0);
            }
        }
        if (!spec.rows.empty()) gtk_widget_set_margin_bottom(rows_[spec.rows.back().id].box, 10);

        hinweis_ = label("", "orda-hinweis", true);
        gtk_label_set_selectable(GTK_LABEL(hinweis_), TRUE);
        gtk_widget_set_margin_bottom(hinweis_, 14);
        gtk_box_pack_start(GTK_BOX(stack), hinweis_, FALSE, FALSE, 0);

        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        GtkWidget* spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_pack_start(GTK_BOX(buttons), spacer, TRUE, TRUE, 0);
        GtkWidget* later = gtk_button_new_with_label(spec.spaeter.c_str());
        style(later, "orda-rounded");
        name(later, spec.spaeter);
        g_signal_connect(later, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* w = static_cast<GtkSetupWindow*>(self);
                             if (w->handlers_.spaeter) intoLogic("setup later", w->handlers_.spaeter);
                         }), this);
        gtk_box_pack_start(GTK_BOX(buttons), later, FALSE, FALSE, 0);
        alles_ = gtk_button_new_with_label("");
        style(alles_, "orda-rounded");
        style(alles_, "suggested-action");
        // A widget must be able to be the default before gtk_window_set_default below accepts it.
        gtk_widget_set_can_default(alles_, TRUE);
        g_signal_connect(alles_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* w = static_cast<GtkSetupWindow*>(self);
                             if (w->handlers_.alles) intoLogic("setup all", w->handlers_.alles);
                         }), this);
        gtk_box_pack_start(GTK_BOX(buttons), alles_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(stack), buttons, FALSE, FALSE, 0);
        gtk_window_set_default(GTK_WINDOW(window_), alles_);

        g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer self) -> gboolean {
                             static_cast<GtkSetupWindow*>(self)->close();
                             return TRUE;  // kept; closing only hides
                         }), this);
        // Movable by its background: a press no control took starts a move.
        gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(window_, "button-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer) -> gboolean {
                             // Other buttons are left to GTK, and so is the GDK_2BUTTON_PRESS
                             // event of a double click. The drag needs root coordinates, as the
                             // window moves on the screen and not within itself.
                             if (e->button != GDK_BUTTON_PRIMARY || e->type != GDK_BUTTON_PRESS) return FALSE;
                             gtk_window_begin_move_drag(GTK_WINDOW(w), static_cast<gint>(e->button),
                                                        static_cast<gint>(e->x_root),
                                                        static_cast<gint>(e->y_root), e->time);
                             return TRUE;
                         }), this);
        // Everything inside is shown here, check marks and row buttons included, until setRowDone
        // and setRowButton decide. The window itself stays hidden until present.
        gtk_widget_show_all(scroller_ ? scroller_ : stack);
        // Has to follow show_all, which would bring the empty line back.
        gtk_widget_hide(hinweis_);
    }

    ~GtkSetupWindow() override {
        // Window callbacks are cut first so that tearing down cannot call into a half-destroyed
        // object. Destroying the window then disposes the children along with their handlers, and
        // our reference goes last since it keeps window_ valid until here.
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }

    void setRowText(const std::string& row, const std::string& text) override {
        if (auto* r = find(row)) gtk_label_set_text(GTK_LABEL(r->text), shownText(text).c_str());
    }
    void setRowDone(const std::string& row, bool done) override {
        if (auto* r = find(row)) gtk_widget_set_visible(r->check, done);
    }
    void setRowButton(const std::string& row, const std::string& title, bool visible) override {
        auto* r = find(row);
        if (!r) return;
        // The comparison uses the text after shownText, the form the button holds; comparing the
        // raw title could differ on each call and set the label again for nothing. The accessible
        // name is separate, see setRowButtonName.
        const std::string shown = shownText(title, ServerText::kZeile, 1);
        if (shown != text(gtk_button_get_label(GTK_BUTTON(r->button))))
            gtk_button_set_label(GTK_BUTTON(r->button), shown.c_str());
        gtk_widget_set_visible(r->button, visible);
    }
    void setRowButtonName(const std::string& row, const std::string& n) override {
        if (auto* r = find(row)) name(r->button, n);
    }
    void setRowVisible(const std::string& row, bool visible) override {
        if (auto* r = find(row)) gtk_widget_set_visible(r->box, visible);
    }
    void setAddressRowVisible(bool visible) override {
        gtk_widget_set_visible(addressRow_, visible);
    }
    std::string addressText() const override {
        return text(gtk_entry_get_text(GTK_ENTRY(address_)));
    }
    void setHinweis(const std::string& t, bool visible) override {
        // Often a server's or the agent's words: bounded before it is laid out, to some
        // eight wrapped lines, so the window stays well inside any screen.
        gtk_label_set_text(GTK_LABEL(hinweis_), shownText(t, kHinweis, 4).c_str());
        gtk_widget_set_visible(hinweis_, visible);
        fitToContent();  // the line comes and goes outside the logic's refits
    }
    void setAlles(const std::string& title, bool enabled) override {
        const std::string shown = shownText(title, ServerText::kZeile, 1);
        gtk_button_set_label(GTK_BUTTON(alles_), shown.c_str());
        name(alles_, shown);
        gtk_widget_set_sensitive(alles_, enabled);
    }
    // The height limit is renewed before the resize is queued, so that the next layout already
    // uses it. An unrealized window has nothing to lay out yet and is skipped; present calls again
    // once it is shown.
    void fitToContent() override {
        // Not resizable: GTK gives the window its content's size at the next layout.
        fitHeightToScreen();
        if (gtk_widget_get_realized(window_)) gtk_widget_queue_resize(window_);
    }
    void present() override {
        // Only a hidden window is placed, and before it is shown; one already on screen is just
        // raised and keeps the position the user gave it.
        if (!gtk_widget_get_visible(window_)) place();
        gtk_widget_show(window_);
        gtk_window_present(GTK_WINDOW(window_));
        fitToContent();  // refits before the first showing found the window unrealized
    }
    void close() override {
        // A second close does nothing: the handler runs once per showing and the saved position is
        // not overwritten.
        if (!gtk_widget_get_visible(window_)) return;
        // Window managers may place a window anew when it is shown again.
        gtk_window_get_position(GTK_WINDOW(window_), &closedAt_.x, &closedAt_.y);
        closed_ = true;
        gtk_widget_hide(window_);
        if (handlers_.closed) intoLogic("setup closed", handlers_.closed);
    }

private:
    void fitHeightToScreen() {
        const auto areas = workAreas();
        if (!scroller_ || areas.empty()) return;
        // A work area 700 high leaves 700 - 60 = 640 for the content. One of 240 would leave 180,
        // and the floor of 200 applies.
        const long long room = areas.front().height - kFrameRoom;
        gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller_),
                                                   int(std::max(room, 200LL)));
    }

    // Centred the first time; shown again, where it was closed, as a window that was only
    // hidden keeps its place (window managers may place it anew otherwise).
    void place() {
        if (!closed_) return;
        // The centring asked for in the constructor is lifted first so that it does not compete
        // with the saved coordinates.
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_NONE);
        gtk_window_move(GTK_WINDOW(window_), closedAt_.x, closedAt_.y);
    }

    // Null for an unknown id. rows_[id] would instead add an entry without widgets, which the
    // setters would then pass to GTK.
    RowWidgets* find(const std::string& id) {
        auto it = rows_.find(id);
        return it == rows_.end() ? nullptr : &it->second;
    }

    // Creates the row's entry and fills it through r, which stays valid because a map never moves
    // its elements. Ids must be unique: a repeated one would overwrite the pointers, and the
    // setters would reach only the later row. Text and button title start empty and come through
    // the setters.
    GtkWidget* buildRow(const SetupWindowSpec::Row& row) {
        RowWidgets& r = rows_[row.id];
        r.title = row.title;
        r.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_widget_set_margin_top(r.box, 6);
        gtk_widget_set_margin_bottom(r.box, 6);
        name(r.box, row.title);

        // 16 px, the size symbolic icon themes ship as PNG: any other size renders their
        // SVG, which keeps librsvg and libxml2 (some 8 MB) in the process for good.
        GtkWidget* symbol = gtk_image_new_from_icon_name(GtkSetupWindows::iconFor(row.symbol),
                                                         GTK_ICON_SIZE_LARGE_TOOLBAR);
        gtk_image_set_pixel_size(GTK_IMAGE(symbol), kSymbolPx);
        GtkWidget* square = gtk_event_box_new();
        gtk_widget_set_size_request(square, 34, 34);
        style(square, "orda-symbol");
        gtk_container_add(GTK_CONTAINER(square), symbol);
        gtk_widget_set_valign(square, GTK_ALIGN_START);
        name(symbol, row.title);
        gtk_box_pack_start(GTK_BOX(r.box), square, FALSE, FALSE, 0);

        GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_box_pack_start(GTK_BOX(texts), label(row.title, "orda-row-title", false), FALSE, FALSE, 0);
        r.text = label("", "orda-row-text", true);
        style(r.text, "dim-label");
        gtk_box_pack_start(GTK_BOX(texts), r.text, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(r.box), texts, TRUE, TRUE, 0);

        r.check = gtk_image_new_from_icon_name("emblem-ok-symbolic", GTK_ICON_SIZE_LARGE_TOOLBAR);
        gtk_image_set_pixel_size(GTK_IMAGE(r.check), kSymbolPx);
        style(r.check, "orda-check");
        // With doneName_ "Done" and the title "Microphone" a screen reader gets "Done:
        // Microphone".
        name(r.check, doneName_ + ": " + row.title);
        gtk_widget_set_valign(r.check, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(r.box), r.check, FALSE, FALSE, 0);

        r.button = gtk_button_new_with_label("");
        style(r.button, "orda-rounded");
        gtk_widget_set_valign(r.button, GTK_ALIGN_CENTER);
        // One callback serves every row and learns which by this id. The button owns the copy and
        // g_free releases it with the button, so nothing points into the spec, which need not
        // outlive the constructor.
        g_object_set_data_full(G_OBJECT(r.button), "orda-row", g_strdup(row.id.c_str()), g_free);
        g_signal_connect(r.button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer self) {
                             auto* w = static_cast<GtkSetupWindow*>(self);
                             const std::string id =
                                 static_cast<const char*>(g_object_get_data(G_OBJECT(b), "orda-row"));
                             if (w->handlers_.rowPressed)
                                 intoLogic("setup row", [&] { w->handlers_.rowPressed(id); });
                         }), this);
        gtk_box_pack_start(GTK_BOX(r.box), r.button, FALSE, FALSE, 0);
        return r.box;
    }

    // Enter in the entry and a click on the button reach the same handler. It is handed no text;
    // addressText gives the current content.
    GtkWidget* buildAddressRow(const SetupWindowSpec& spec) {
        addressRow_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_margin_bottom(addressRow_, 8);
        address_ = gtk_entry_new();
        gtk_entry_set_placeholder_text(GTK_ENTRY(address_), spec.addressPlaceholder.c_str());
        gtk_entry_set_text(GTK_ENTRY(address_), spec.addressText.c_str());
        gtk_entry_set_input_purpose(GTK_ENTRY(address_), GTK_INPUT_PURPOSE_URL);
        name(address_, spec.addressName);
        g_signal_connect(address_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                             auto* w = static_cast<GtkSetupWindow*>(self);
                             if (w->handlers_.adresseFertig)
                                 intoLogic("setup address", w->handlers_.adresseFertig);
                         }), this);
        gtk_box_pack_start(GTK_BOX(addressRow_), address_, TRUE, TRUE, 0);
        GtkWidget* weiter = gtk_button_new_with_label(spec.weiter.c_str());
        style(weiter, "orda-rounded");
        name(weiter, spec.weiter);
        g_signal_connect(weiter, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* w = static_cast<GtkSetupWindow*>(self);
                             if (w->handlers_.adresseFertig)
                                 intoLogic("setup address", w->handlers_.adresseFertig);
                         }), this);
        gtk_box_pack_start(GTK_BOX(addressRow_), weiter, FALSE, FALSE, 0);
        return addressRow_;
    }

    std::string doneName_;
    // Set by the first close and never reset: it means the window has been closed before, not that
    // it is closed now.
    bool closed_ = false;
    struct {
        int x = 0, y = 0;
    } closedAt_;
    GtkWidget* window_ = nullptr;
    GtkWidget* content_ = nullptr;
    GtkWidget* scroller_ = nullptr;
    GtkWidget* addressRow_ = nullptr;
    GtkWidget* address_ = nullptr;
    GtkWidget* hinweis_ = nullptr;
    GtkWidget* alles_ = nullptr;
    std::map<std::string, RowWidgets> rows_;
    Handlers handlers_;
};

}  // namespace

// Translates the spec's symbol names to themed icon names: "mic" gives
// "audio-input-microphone-symbolic", an unlisted "star" gives "image-missing". The pointers are
// string literals and stay valid for the whole run, so callers neither copy nor free them.
const char* GtkSetupWindows::iconFor(const std::string& symbol) {
    static const std::map<std::string, const char*> icons{
        {"person.crop.circle", "avatar-default-symbolic"},
        {"shippingbox", "package-x-generic-symbolic"},
        {"macwindow", "focus-windows-symbolic"},
        {"globe", "web-browser-symbolic"},
        {"bell", "preferences-system-notifications-symbolic"},
        {"mic", "audio-input-microphone-symbolic"},
        {"power", "system-shutdown-symbolic"},
    };
    auto it = icons.find(symbol);
    return it == icons.end() ? "image-missing" : it->second;
}

// The caller owns the window. It comes complete but hidden and without handlers; set those first,
// then the row states, then present.
std::unique_ptr<SetupWindow> GtkSetupWindows::createSetupWindow(const SetupWindowSpec& spec) {
    return std::make_unique<GtkSetupWindow>(spec);
}

}  // namespace orda::desk
