/*
 * Shows the program as a tray item over D-Bus, through a StatusNotifierItem object and a menu
 * object on one connection. Construction only starts the claim to a bus name; the objects are
 * exported when the connection arrives, and the item registers once its name is owned and a
 * watcher is present. Setters store the new values and emit change signals, and property reads are
 * answered from those stored values. Clicks come back as method calls, and the activation they ask
 * for runs from an idle source after the reply.
 */
#include "linux/status_notifier.h"

#include <unistd.h>

#include <map>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "linux/dbus_menu.h"
#include "linux/dbus_object.h"
#include "linux/glib_util.h"
#include "linux/resources.h"
#include "linux/shown_text.h"
#include "linux/user_activation.h"

namespace orda::desk {
namespace {

using State = StatusItem::State;

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kTitle = "Orda Viza";

// Monochrome, so hosts can tint them to the panel (Plasma through the ColorScheme-Text
// class, GTK hosts as symbolic icons); each state its own shape, as most panels draw
// no label. The names' middle parts also name the pre-rendered pixmaps (tray/heart-*.png).
struct Look {
    const char* icon;
    // The part of the file name between "heart" and the size: "-pause" leads to heart-pause-16.png
    // and its other sizes.
    const char* pixmaps;
};
// A constant of its own because it serves both as the question state's ordinary icon and as the
// answer to the attention properties, whatever the state is.
constexpr Look kAttention{"de.tannvolk.OrdaViza-tray-attention-symbolic", "-attention"};
Look lookOf(State state) {
    switch (state) {
        case State::notSetUp: return {"de.tannvolk.OrdaViza-tray-setup-symbolic", "-setup"};
        case State::idle: break;
        case State::tracking: return {"de.tannvolk.OrdaViza-tray-tracking-symbolic", "-tracking"};
        case State::paused: return {"de.tannvolk.OrdaViza-tray-pause-symbolic", "-pause"};
        // Also the plain icon: panels that ignore NeedsAttention still show it.
        case State::question: return kAttention;
        case State::problem: return {"de.tannvolk.OrdaViza-tray-problem-symbolic", "-problem"};
    }
    // Reached by idle, which breaks out of the switch.
    return {"de.tannvolk.OrdaViza-tray-symbolic", ""};
}

// The contract with the hosts. A property listed here needs a branch in property() that returns
// exactly the type written here, and the signals emitted below must match these names and
// arguments.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
    <signal name="XAyatanaNewLabel">
      <arg name="label" type="s"/>
      <arg name="guide" type="s"/>
    </signal>
  </interface>
</node>)xml";

struct Pixmap {
    int width = 0, height = 0;
    std::vector<guint8> argb;  // ARGB32 in network byte order
};

// Pre-rendered PNGs: rendering the SVG here would load librsvg into the process for good
// (several MB) just for a few small pictures.
std::vector<Pixmap> loadPixmaps(const std::string& dir, const char* variant) {
    std::vector<Pixmap> out;
    // Several sizes let the host pick the one that suits its panel. An unreadable size is skipped,
    // so the list may be shorter than this one, or empty.
    for (int size : {16, 22, 24, 32, 48}) {
        const std::string file = dir + "/heart" + variant + "-" + std::to_string(size) + ".png";
        GdkPixbuf* loaded = loadPng(file);
        if (!loaded) continue;  // hosts still have IconName
        // Guarantees four bytes per pixel even for a PNG without transparency, which the copy loop
        // relies on. With FALSE the three colour arguments are ignored. The result is a new
        // pixbuf, so the loaded one can be released at once.
        GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
        g_object_unref(loaded);
        Pixmap pm{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
        pm.argb.reserve(static_cast<size_t>(pm.width * pm.height * 4));
        for (int y = 0; y < pm.height; ++y) {
            // Rows may be padded, so each begins at a multiple of the rowstride and not of width *
            // 4. The pixbuf stores R, G, B, A while the bus wants A first: 10, 20, 30, 255 becomes
            // 255, 10, 20, 30.
            const guint8* p = pixels + y * stride;
            for (int x = 0; x < pm.width; ++x, p += 4)
                pm.argb.insert(pm.argb.end(), {p[3], p[0], p[1], p[2]});
        }
        // Only now, as the pixel pointer refers to memory of this pixbuf.
        g_object_unref(pixbuf);
        out.push_back(std::move(pm));
    }
    return out;
}

// Packs the pictures as (width, height, bytes) entries and returns a floating variant. The element
// type is fixed at the start, so an empty list still yields a valid a(iiay), which the overlay
// property and the tooltip depend on. The bytes are copied into the variant, so it does not refer
// to the cached pixmaps afterwards.
GVariant* pixmapArray(const std::vector<Pixmap>& pixmaps) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& pm : pixmaps)
        g_variant_builder_add(&b, "(ii@ay)", pm.width, pm.height,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pm.argb.data(),
                                                        pm.argb.size(), 1));
    return g_variant_builder_end(&b);
}

// Strips spaces and tabs at both ends; a text of nothing else gives an empty string. In "  12:30 "
// the first kept index is 2 and the last is 6, so 6 - 2 + 1 = 5 characters remain.
std::string trimmed(const std::string& s) {
    auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The object's own address is the user data of its name callbacks and its idle source, so it has
// to stay in place while they are connected; the destructor disconnects them.
class StatusNotifier final : public StatusItem {
public:
    StatusNotifier(std::string iconDir, std::function<void()> activate,
                   UserActivation* activation, TrayTimings timings);
    ~StatusNotifier() override;

    void setTitle(const std::string& title) override;
    void setState(State state, const std::string& statusLine) override;
    void setMenu(std::shared_ptr<Menu> menu) override { menu_.setMenu(std::move(menu)); }
    void setMenuObservers(std::function<void()> willOpen,
                          std::function<void()> didClose) override {
        menu_.setObservers(std::move(willOpen), std::move(didClose));
    }

private:
    void connectBus();
    static void onBusAcquired(GDBusConnection*, const gchar*, gpointer self);
    static void onNameAcquired(GDBusConnection*, const gchar*, gpointer self);
    static void onNameLost(GDBusConnection*, const gchar*, gpointer self);
    static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self);
    void onMethodCall(const std::string& method, GVariant* params,
                      GDBusMethodInvocation* invocation);

    void exportObjects(GDBusConnection* connection);
    void registerWithWatcher();
    void activateLater();
    GVariant* property(const std::string& name);
    GVariant* toolTip() const;
    const std::vector<Pixmap>& pixmaps(const char* variant);

    std::string iconDir_;
    std::function<void()> activate_;
    // Not owned and may be null; otherwise it has to outlive this item.
    UserActivation* activation_;
    DbusMenu menu_;
    DbusObject item_;
    std::map<std::string, std::vector<Pixmap>> pixmaps_;  // by variant, loaded when first shown
    std::string busName_;
    std::string title_, statusLine_;
    // Matches what the properties report before the first setState(), so a first call with idle
    // emits no icon signal.
    State state_ = State::idle;

    GDBusConnection* connection_ = nullptr;
    // Ends a registration call still under way when the item is destroyed.
    GCancellable* cancellable_ = g_cancellable_new();
    // GLib ids, with 0 for none; the destructor removes just those that are set.
    guint owner_ = 0, watch_ = 0, activateIdle_ = 0;
    // Two of the three conditions for registering; the third is connection_.
    bool ownsName_ = false, watcherPresent_ = false;
};

// menu_ is built from the member iconDir_, because the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so iconDir_ must stay declared before
// menu_.
StatusNotifier::StatusNotifier(std::string iconDir, std::function<void()> activate,
                               UserActivation* activation, TrayTimings timings)
    : iconDir_(std::move(iconDir)),
      activate_(std::move(activate)),
      activation_(activation),
      menu_(iconDir_, timings.closeFallback, timings.quietFallback, activation),
      item_(kIntrospection,
            [this](const std::string&, const std::string& method, GVariant* params,
                   GDBusMethodInvocation* invocation) { onMethodCall(method, params, invocation); },
            [this](const std::string& name) { return property(name); }) {
    // Keeps the names apart when one process creates several items: in process 4242 the first is
    // org.kde.StatusNotifierItem-4242-1 and the second ends in -2.
    static int instances = 0;
    busName_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
               std::to_string(++instances);
    connectBus();
}

// First stops whatever could still call in, then takes the objects off the bus, and drops the
// connection last because the steps before it may need it. The pending registration call ends as
// cancelled, and its handler does not touch this object.
StatusNotifier::~StatusNotifier() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (activateIdle_) g_source_remove(activateIdle_);
    if (watch_) g_bus_unwatch_name(watch_);
    if (owner_) g_bus_unown_name(owner_);
    menu_.unexport();
    item_.unexport();
    if (connection_) g_object_unref(connection_);
}

// Every bus callback is connected here and, once the connection exists, in
// exportObjects(); the handlers below only convert and call in.
void StatusNotifier::connectBus() {
    // Returns at once; the callbacks come later from the main loop. The bus is reported before the
    // name, so the objects can be exported before others see the name. Without a session bus only
    // the name-lost callback comes, with a null connection.
    owner_ = g_bus_own_name(G_BUS_TYPE_SESSION, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                            &StatusNotifier::onBusAcquired, &StatusNotifier::onNameAcquired,
                            &StatusNotifier::onNameLost, this, nullptr);
}

void StatusNotifier::onBusAcquired(GDBusConnection* connection, const gchar*, gpointer self) {
    static_cast<StatusNotifier*>(self)->exportObjects(connection);
}

void StatusNotifier::onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifier*>(data);
    self->ownsName_ = true;
    // The name and the watcher can turn up in either order, so both handlers try to register and
    // the later one succeeds.
    self->registerWithWatcher();
}

// Also called when the name was never obtained, so only a name held before is logged as lost. A
// null connection means that the bus could not be reached or has closed.
void StatusNotifier::onNameLost(GDBusConnection* connection, const gchar* name, gpointer data) {
    auto* self = static_cast<StatusNotifier*>(data);
    if (!connection) g_message("no session bus: the tray item is not shown");
    else if (self->ownsName_) g_message("lost the bus name %s", name);
    self->ownsName_ = false;
}

void StatusNotifier::onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*,
                                       gpointer data) {
    auto* self = static_cast<StatusNotifier*>(data);
    self->watcherPresent_ = true;
    // A watcher that has just started knows no items, so the registration is repeated even if an
    // earlier one went through.
    self->registerWithWatcher();
}

void StatusNotifier::onWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    // ownsName_ stays as it is, so the next watcher to appear gets the registration right away.
    static_cast<StatusNotifier*>(data)->watcherPresent_ = false;
}

// Whichever branch runs, control reaches the single reply at the end, as an invocation has to be
// answered exactly once. Methods without a branch get the same empty reply and no error.
void StatusNotifier::onMethodCall(const std::string& method, GVariant* params,
                                  GDBusMethodInvocation* invocation) {
    if (method == "Activate") {
        activateLater();
    } else if (method == "ProvideXdgActivationToken") {
        // Plasma hands the token for the click just before Activate.
        const gchar* token = nullptr;
        // "&s" borrows the string from params, so it is not freed here and must not be used after
        // params is gone.
        g_variant_get(params, "(&s)", &token);
        if (activation_) activation_->provideToken(text(token));
    }
    // SecondaryActivate, ContextMenu and Scroll mean nothing here; the host
    // draws the menu itself from /MenuBar.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void StatusNotifier::exportObjects(GDBusConnection* connection) {
    // Own reference, held until the destructor, as registering needs the connection long after
    // this callback.
    connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
    // Both objects are exported before the watch starts, so a host told about the item finds them
    // in place.
    item_.exportOn(connection, kItemPath);
    menu_.exportOn(connection, kMenuPath);
    // Hosts come and go (a panel restart); register with every new watcher.
    watch_ = g_bus_watch_name_on_connection(connection, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            &StatusNotifier::onWatcherAppeared,
                                            &StatusNotifier::onWatcherVanished, this, nullptr);
}

// Does nothing until the connection, the name and the watcher are all there, which lets callers
// try at any time. It runs again for each watcher that appears.
void StatusNotifier::registerWithWatcher() {
    if (!connection_ || !ownsName_ || !watcherPresent_) return;
    // The reply handler is given no pointer to the item, since it can run after the destructor has
    // cancelled the call.
    g_dbus_connection_call(
        connection_, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
        g_variant_new("(s)", busName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        cancellable_,
        +[](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) g_variant_unref(reply);
            // Cancellation is the normal end when the item goes away, so it is not logged.
            if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                g_message("tray host refused the item: %s", error->message);
            g_clear_error(&error);
        },
        nullptr);
}

void StatusNotifier::activateLater() {
    // After the reply, so a host waiting on it is not held up by a window opening.
    if (activateIdle_) return;
    // The id stays set until the handler runs, so several Activate calls arriving before that open
    // the window once.
    activateIdle_ = g_idle_add(
        +[](gpointer data) {
            auto* self = static_cast<StatusNotifier*>(data);
            // Cleared before anything else: the source ends with this run, and a stale id would
            // make the destructor remove a source that no longer exists. An Activate that arrives
            // during the callback can also queue a new run.
            self->activateIdle_ = 0;
            if (!self->activate_) return G_SOURCE_REMOVE;
            // Activate carries no time stamp of the click.
            if (self->activation_)
                self->activation_->during(0, [&] { intoLogic("tray activate", self->activate_); });
            else
                intoLogic("tray activate", self->activate_);
            return G_SOURCE_REMOVE;
        },
        this);
}

void StatusNotifier::setTitle(const std::string& shown) {
    // Bounded before the comparison, so title_ holds exactly what hosts are shown. Of several
    // lines only the first is kept, with "…" after it.
    const std::string title = shownText(shown, ServerText::kZeile, 1);
    if (title == title_) return;
    title_ = title;
    // This signal carries the new label itself, while NewToolTip only tells hosts to read the
    // property again.
    item_.emit("XAyatanaNewLabel", g_variant_new("(ss)", title_.c_str(), ""));
    item_.emit("NewToolTip");
}

void StatusNotifier::setState(State state, const std::string& statusLine) {
    // The status line appears in the tooltip alone, so a change of it needs no icon or status
    // signal.
    if (statusLine != statusLine_) {
        statusLine_ = statusLine;
        item_.emit("NewToolTip");
    }
    if (state == state_) return;
    // True only when the question state is entered or left: tracking to question gives true,
    // tracking to paused gives false. It has to be worked out before state_ is overwritten.
    const bool attention = (state == State::question) != (state_ == State::question);
    state_ = state;
    item_.emit("NewIcon");
    if (attention) {
        item_.emit("NewAttentionIcon");
        item_.emit("NewStatus", g_variant_new("(s)", state_ == State::question ? "NeedsAttention"
                                                                                : "Active"));
    }
    // The tooltip names the state's icon, so it changes with the state even when the status line
    // does not.
    item_.emit("NewToolTip");
}

// Reads a variant's files on its first request and keeps the result for the life of the item, even
// an empty one, so missing files are not tried again. The returned reference stays valid when
// other variants are added, because a std::map does not move its entries.
const std::vector<Pixmap>& StatusNotifier::pixmaps(const char* variant) {
    auto it = pixmaps_.find(variant);
    if (it == pixmaps_.end()) it = pixmaps_.emplace(variant, loadPixmaps(iconDir_ + "/tray", variant)).first;
    return it->second;
}

// The title, and under it what the label says and the status line (panels without a
// label show the tooltip only).
GVariant* StatusNotifier::toolTip() const {
    std::string body = trimmed(title_);
    const std::string line = trimmed(statusLine_);
    // A title "1:30" with the status line "Pause" gives two lines; equal texts appear once, and
    // without a title the status line stands alone.
    if (!line.empty() && line != body) body += (body.empty() ? "" : "\n") + line;
    // The order follows the ToolTip signature: icon name, pictures, heading, text. The pictures
    // stay empty, so the icon comes from its name. The tuple takes over the floating children.
    GVariant* fields[] = {g_variant_new_string(lookOf(state_).icon), pixmapArray({}),
                          g_variant_new_string(kTitle), g_variant_new_string(body.c_str())};
    return g_variant_new_tuple(fields, 4);
}

// Answers a read from the current state with a new floating value, so a setter has nothing to
// update here beyond the stored fields.
GVariant* StatusNotifier::property(const std::string& name) {
    const Look look = lookOf(state_);
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(kAppId);
    if (name == "Title") return g_variant_new_string(kTitle);
    if (name == "Status")
        return g_variant_new_string(state_ == State::question ? "NeedsAttention" : "Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") return g_variant_new_string(look.icon);
    if (name == "IconThemePath") return g_variant_new_string(iconDir_.c_str());
    // The first read for a variant loads its files; later ones use the cache.
    if (name == "IconPixmap") return pixmapArray(pixmaps(look.pixmaps));
    if (name == "AttentionIconName") return g_variant_new_string(kAttention.icon);
    if (name == "AttentionIconPixmap") return pixmapArray(pixmaps(kAttention.pixmaps));
    if (name == "OverlayIconName" || name == "AttentionMovieName") return g_variant_new_string("");
    if (name == "OverlayIconPixmap") return pixmapArray({});
    if (name == "ToolTip") return toolTip();
    // Tells hosts that a primary click should call Activate and not open the menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    if (name == "XAyatanaLabel") return g_variant_new_string(title_.c_str());
    if (name == "XAyatanaLabelGuide") return g_variant_new_string("");
    // A property added to kIntrospection without a branch above ends here.
    return nullptr;
}

}  // namespace

std::unique_ptr<StatusItem> makeStatusNotifierItem(const std::string& iconDir,
                                                   std::function<void()> activate,
                                                   UserActivation* activation,
                                                   TrayTimings timings) {
    // Returns before the bus has answered, so the item shows up later, from the main loop, or not
    // at all without a session bus.
    return std::make_unique<StatusNotifier>(iconDir, std::move(activate), activation, timings);
}

}  // namespace orda::desk
