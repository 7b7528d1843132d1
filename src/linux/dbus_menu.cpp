#include "linux/dbus_menu.h"

#include <algorithm>

#include "linux/glib_util.h"
#include "linux/shown_text.h"
#include "linux/user_activation.h"

namespace orda::desk {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps" direction="out"/>
      <arg type="a(ias)" name="removedProps" direction="out"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision" direction="out"/>
      <arg type="i" name="parent" direction="out"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id" direction="out"/>
      <arg type="u" name="timestamp" direction="out"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interfaceInfo() {
    // Parsed once; lives as long as the process.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node->interfaces[0];
}

// dbusmenu labels use "_" to mark the mnemonic; a literal one is doubled.
std::string escapeMnemonics(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

std::vector<std::string> strings(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter it;
    const gchar* s = nullptr;
    g_variant_iter_init(&it, array);
    while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
    return out;
}

std::vector<int> ints(GVariant* array) {
    gsize n = 0;
    auto* data = static_cast<const gint32*>(g_variant_get_fixed_array(array, &n, sizeof(gint32)));
    return {data, data + n};
}

GVariant* intArray(const std::vector<int>& values) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(),
                                     sizeof(gint32));
}

// Adds only the properties a host asked for (all when it named none).
class PropertyBuilder {
public:
    explicit PropertyBuilder(const std::vector<std::string>& names) : names_(names) {
        g_variant_builder_init(&builder_, G_VARIANT_TYPE_VARDICT);
    }
    bool wants(const char* name) const {
        return names_.empty() || std::find(names_.begin(), names_.end(), name) != names_.end();
    }
    void add(const char* name, GVariant* value) {
        if (wants(name)) g_variant_builder_add(&builder_, "{sv}", name, value);
        else g_variant_unref(g_variant_ref_sink(value));
    }
    GVariant* end() { return g_variant_builder_end(&builder_); }

private:
    const std::vector<std::string>& names_;
    GVariantBuilder builder_;
};

}  // namespace

// Bounds for what a host may make us remember.
constexpr size_t kMaxHosts = 16;
constexpr size_t kMaxQueuedClicks = 64;
// GTK and Qt hosts hide the menu before they send the click that hid it.
constexpr std::chrono::milliseconds kClickAfterClose{150};

DbusMenu::DbusMenu(std::string iconThemePath, std::chrono::milliseconds closeFallback,
                   std::chrono::milliseconds quietFallback, UserActivation* activation)
    : iconThemePath_(std::move(iconThemePath)),
      closeFallback_(closeFallback),
      quietFallback_(quietFallback),
      activation_(activation) {}

DbusMenu::~DbusMenu() {
    unexport();
    for (guint* source : {&publishIdle_, &clickIdle_, &closeTimer_})
        if (*source) g_source_remove(*source);
    if (menu_) menu_->setObserver(nullptr);
}

void DbusMenu::setMenu(std::shared_ptr<Menu> menu) {
    if (menu_) menu_->setObserver(nullptr);
    menu_ = std::move(menu);
    if (menu_) menu_->setObserver([this] { modelChanged(); });
    modelChanged();
}

void DbusMenu::setObservers(std::function<void()> willOpen, std::function<void()> didClose) {
    willOpen_ = std::move(willOpen);
    didClose_ = std::move(didClose);
}

// The one place where bus requests reach this class.
bool DbusMenu::exportOn(GDBusConnection* connection, const char* path) {
    static const GDBusInterfaceVTable vtable = {&DbusMenu::onMethodCall, &DbusMenu::onGetProperty,
                                                nullptr, {}};
    unexport();
    GError* error = nullptr;
    registration_ = g_dbus_connection_register_object(connection, path, interfaceInfo(), &vtable,
                                                      this, nullptr, &error);
    if (!registration_) {
        g_message("tray menu not exported at %s: %s", path, error->message);
        g_error_free(error);
        return false;
    }
    connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
    path_ = path;
    return true;
}

void DbusMenu::unexport() {
    if (!connection_) return;
    g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
    connection_ = nullptr;
    registration_ = 0;
}

void DbusMenu::onMethodCall(GDBusConnection*, const gchar* senderName, const gchar*, const gchar*,
                            const gchar* method, GVariant* params,
                            GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<DbusMenu*>(data);
    const std::string name = method;
    const std::string sender = text(senderName);
    auto unknownId = [invocation](int id) {
        g_dbus_method_invocation_return_dbus_error(invocation,
                                                   "org.freedesktop.DBus.Error.InvalidArgs",
                                                   ("Unknown menu item id " + std::to_string(id)).c_str());
    };

    if (name == "GetLayout") {
        gint32 parent = 0, depth = 0;
        GVariant* names = nullptr;
        g_variant_get(params, "(ii@as)", &parent, &depth, &names);
        GVariant* layout = self->getLayout(parent, depth, strings(names));
        g_variant_unref(names);
        if (!layout) return unknownId(parent);
        self->heardFrom(sender);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, layout));
    } else if (name == "GetGroupProperties") {
        GVariant *ids = nullptr, *names = nullptr;
        g_variant_get(params, "(@ai@as)", &ids, &names);
        GVariant* result = self->groupProperties(ints(ids), strings(names));
        g_variant_unref(ids);
        g_variant_unref(names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&result, 1));
    } else if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* prop = nullptr;
        g_variant_get(params, "(i&s)", &id, &prop);
        GVariant* value = self->property(id, prop);
        if (!value)
            return g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.InvalidArgs", "No such menu property");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
    } else if (name == "Event") {
        gint32 id = 0;
        const gchar* eventId = nullptr;
        guint32 timestamp = 0;
        g_variant_get(params, "(i&svu)", &id, &eventId, nullptr, &timestamp);
        if (!self->event(sender, id, eventId, timestamp)) return unknownId(id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "EventGroup") {
        GVariantIter* it = nullptr;
        g_variant_get(params, "(a(isvu))", &it);
        std::vector<int> errors;
        gint32 id = 0;
        const gchar* eventId = nullptr;
        guint32 timestamp = 0;
        while (g_variant_iter_next(it, "(i&svu)", &id, &eventId, nullptr, &timestamp))
            if (!self->event(sender, id, eventId, timestamp)) errors.push_back(id);
        g_variant_iter_free(it);
        GVariant* result = intArray(errors);
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&result, 1));
    } else if (name == "AboutToShow") {
        gint32 id = 0;
        g_variant_get(params, "(i)", &id);
        bool known = true;
        bool update = self->aboutToShow(sender, id, &known);
        if (!known) return unknownId(id);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", update));
    } else if (name == "AboutToShowGroup") {
        GVariant* ids = nullptr;
        g_variant_get(params, "(@ai)", &ids);
        std::vector<int> updates, errors;
        for (int id : ints(ids)) {
            bool known = true;
            if (self->aboutToShow(sender, id, &known)) updates.push_back(id);
            if (!known) errors.push_back(id);
        }
        g_variant_unref(ids);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai@ai)", intArray(updates), intArray(errors)));
    } else {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method");
    }
}

GVariant* DbusMenu::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<DbusMenu*>(data);
    const std::string name = property;
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") {
        const gchar* paths[] = {self->iconThemePath_.c_str(), nullptr};
        return g_variant_new_strv(paths, self->iconThemePath_.empty() ? 0 : 1);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s",
                property);
    return nullptr;
}

void DbusMenu::walk(const Menu& menu,
                    const std::function<void(const std::shared_ptr<MenuItem>&)>& f) {
    for (const auto& item : menu.items()) {
        f(item);
        if (item->submenu()) walk(*item->submenu(), f);
    }
}

DbusMenu::Entry& DbusMenu::entryFor(const std::shared_ptr<MenuItem>& item) {
    // Keyed by address; the weak pointer tells a new item at a reused address apart.
    auto it = entries_.find(item.get());
    if (it != entries_.end() && it->second.item.lock() == item) return it->second;
    Entry& entry = entries_[item.get()];
    entry = Entry{item, nextId_++};
    return entry;
}

std::shared_ptr<MenuItem> DbusMenu::find(int id) {
    std::shared_ptr<MenuItem> found;
    if (menu_ && id > 0)
        walk(*menu_, [&](const std::shared_ptr<MenuItem>& item) {
            if (!found && entryFor(item).id == id) found = item;
        });
    return found;
}

GVariant* DbusMenu::properties(const MenuItem& item, Entry& entry,
                               const std::vector<std::string>& names) {
    PropertyBuilder props(names);
    if (item.kind() == MenuItem::Kind::Separator) {
        props.add("type", g_variant_new_string("separator"));
        props.add("visible", g_variant_new_boolean(!item.hidden()));
        return props.end();
    }
    std::string label = escapeMnemonics(shownText(item.title()));
    if (!item.right().empty()) label += "\t" + escapeMnemonics(shownText(item.right()));
    props.add("label", g_variant_new_string(label.c_str()));
    // Section headers are shown as plain disabled lines.
    bool enabled = item.kind() == MenuItem::Kind::Normal && item.enabled();
    props.add("enabled", g_variant_new_boolean(enabled));
    props.add("visible", g_variant_new_boolean(!item.hidden()));
    if (item.checkable()) {
        props.add("toggle-type", g_variant_new_string("checkmark"));
        props.add("toggle-state", g_variant_new_int32(item.checked() ? 1 : 0));
    }
    if (item.submenu()) props.add("children-display", g_variant_new_string("submenu"));
    if (!item.tooltip().empty())
        props.add("accessible-desc", g_variant_new_string(shownText(item.tooltip()).c_str()));
    return props.end();
}

GVariant* DbusMenu::layoutNode(int id, const MenuItem* item, const Menu* children, int depth,
                               const std::vector<std::string>& names) {
    GVariantBuilder kids;
    g_variant_builder_init(&kids, G_VARIANT_TYPE("av"));
    if (children && depth != 0) {
        for (const auto& child : children->items()) {
            Entry& entry = entryFor(child);
            GVariant* node = layoutNode(entry.id, child.get(), child->submenu().get(),
                                        depth < 0 ? -1 : depth - 1, names);
            g_variant_builder_add(&kids, "v", node);
        }
    }
    GVariant* props = item ? properties(*item, entries_.at(item), names) : rootProperties(names);
    return g_variant_new("(i@a{sv}av)", id, props, &kids);
}

GVariant* DbusMenu::rootProperties(const std::vector<std::string>& names) const {
    PropertyBuilder root(names);
    root.add("children-display", g_variant_new_string("submenu"));
    return root.end();
}

GVariant* DbusMenu::getLayout(int parentId, int depth, const std::vector<std::string>& names) {
    served();
    if (parentId == 0) return layoutNode(0, nullptr, menu_.get(), depth, names);
    auto item = find(parentId);
    if (!item) return nullptr;
    return layoutNode(parentId, item.get(), item->submenu().get(), depth, names);
}

GVariant* DbusMenu::groupProperties(const std::vector<int>& ids,
                                    const std::vector<std::string>& names) {
    served();
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    auto add = [&](const std::shared_ptr<MenuItem>& item) {
        Entry& entry = entryFor(item);
        g_variant_builder_add(&out, "(i@a{sv})", entry.id, properties(*item, entry, names));
    };
    auto addRoot = [&] { g_variant_builder_add(&out, "(i@a{sv})", 0, rootProperties(names)); };
    if (ids.empty()) {
        addRoot();
        if (menu_) walk(*menu_, add);
    } else {
        for (int id : ids) {
            if (id == 0) addRoot();
            else if (auto item = find(id)) add(item);  // unknown ids are left out
        }
    }
    return g_variant_builder_end(&out);
}

GVariant* DbusMenu::property(int id, const std::string& name) {
    served();
    auto item = find(id);
    if (!item && id != 0) return nullptr;
    GVariant* props = item ? properties(*item, entryFor(item), {name}) : rootProperties({name});
    GVariant* value = g_variant_lookup_value(props, name.c_str(), nullptr);
    g_variant_unref(g_variant_ref_sink(props));
    return value;
}

bool DbusMenu::event(const std::string& sender, int id, const std::string& eventId,
                     uint32_t timestamp) {
    if (id == 0) {
        if (eventId == "opened") {
            opened(sender);
        } else if (eventId == "closed") {
            if (reportsClosing_.size() < kMaxHosts) reportsClosing_.insert(sender);
            if (open_) armCloseTimer(kClickAfterClose);
        } else {
            heardFrom(sender);
        }
        return true;
    }
    auto item = find(id);
    if (!item) return false;
    heardFrom(sender);
    if (eventId == "clicked" && clicks_.size() < kMaxQueuedClicks) {
        // Run the action once the reply is out: it may open a modal dialog.
        clicks_.push_back({item, timestamp});
        if (!clickIdle_)
            clickIdle_ = g_idle_add(
                +[](gpointer self) {
                    static_cast<DbusMenu*>(self)->runClicks();
                    return G_SOURCE_REMOVE;
                },
                this);
    }
    return true;
}

bool DbusMenu::aboutToShow(const std::string& sender, int id, bool* known) {
    if (id != 0) {
        *known = static_cast<bool>(find(id));
        if (*known) heardFrom(sender);
        return false;
    }
    opened(sender);
    return dirty_;  // the observer may already have changed the menu
}

void DbusMenu::runClicks() {
    clickIdle_ = 0;
    auto pending = std::move(clicks_);
    clicks_.clear();
    ++clicking_;
    for (const auto& click : pending) {
        auto item = click.item.lock();
        // An earlier action may have taken it out of the menu.
        if (!item || find(entryFor(item).id) != item) continue;
        auto run = [&] { intoLogic("tray menu click", [&] { item->activate(); }); };
        if (activation_) activation_->during(click.timestamp, run);
        else run();
    }
    --clicking_;
    closed();  // the menu is gone once an item is chosen
}

void DbusMenu::opened(const std::string& sender) {
    openedBy_ = sender;
    openedAt_ = g_get_monotonic_time();
    armCloseTimer(reportsClosing_.count(sender) ? closeFallback_ : quietFallback_);
    if (open_) return;
    open_ = true;
    if (willOpen_) intoLogic("tray menu opening", willOpen_);
}

// A host that never says "closed" keeps the menu open only while it shows signs of it,
// and never longer than the fallback for hosts that do.
void DbusMenu::heardFrom(const std::string& sender) {
    if (!open_ || sender != openedBy_ || reportsClosing_.count(sender)) return;
    const auto elapsed =
        std::chrono::milliseconds((g_get_monotonic_time() - openedAt_) / 1000);
    armCloseTimer(std::max(std::chrono::milliseconds(0),
                           std::min(quietFallback_, closeFallback_ - elapsed)));
}

void DbusMenu::armCloseTimer(std::chrono::milliseconds after) {
    if (closeTimer_) g_source_remove(closeTimer_);
    closeTimer_ = g_timeout_add(
        static_cast<guint>(after.count()),
        +[](gpointer self) {
            auto* menu = static_cast<DbusMenu*>(self);
            menu->closeTimer_ = 0;
            menu->closed();
            return G_SOURCE_REMOVE;
        },
        this);
}

void DbusMenu::closed() {
    if (closeTimer_) g_source_remove(closeTimer_);
    closeTimer_ = 0;
    // Clicks still to run report the close themselves once they ran.
    if (!open_ || clicking_ || !clicks_.empty()) return;
    open_ = false;
    if (didClose_) intoLogic("tray menu closing", didClose_);
}

void DbusMenu::served() {
    servedSinceBump_ = true;
    if (dirty_) servedWhileDirty_ = true;
}

void DbusMenu::modelChanged() {
    // The first change of a burst takes a new revision, and so does any change after a
    // host was served the current one: a revision always names one layout.
    if (!dirty_ || servedSinceBump_) {
        ++revision_;
        servedSinceBump_ = false;
    }
    dirty_ = true;
    if (!publishIdle_)
        publishIdle_ = g_idle_add(
            +[](gpointer self) {
                static_cast<DbusMenu*>(self)->publish();
                return G_SOURCE_REMOVE;
            },
            this);
}

DbusMenu::Snapshot DbusMenu::snapshot() {
    Snapshot out;
    std::function<void(int, const Menu*)> add = [&](int id, const Menu* menu) {
        Node& node = out[id];
        if (!menu) return;
        for (const auto& item : menu->items()) {
            Entry& entry = entryFor(item);
            node.children.push_back(entry.id);
            add(entry.id, item->submenu().get());
            GVariant* props = properties(*item, entry, {});
            GVariantIter it;
            const gchar* key = nullptr;
            GVariant* value = nullptr;
            g_variant_iter_init(&it, props);
            Node& child = out[entry.id];
            while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
                child.props.emplace(key, Variant(value));
                g_variant_unref(value);
            }
            g_variant_unref(g_variant_ref_sink(props));
        }
    };
    add(0, menu_.get());
    return out;
}

void DbusMenu::publish() {
    publishIdle_ = 0;
    dirty_ = false;
    // Gives new items their ids and remembers check items before anyone asks.
    Snapshot now = snapshot();
    std::erase_if(entries_, [](const auto& kv) { return kv.second.item.expired(); });

    // A host served between two publishes may hold any state of that burst: it gets
    // the whole menu again.
    const bool unknownState = std::exchange(servedWhileDirty_, false);
    bool structure = unknownState || now.size() != published_.size();
    GVariantBuilder updated, removed;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
    bool anyUpdated = false, anyRemoved = false;
    for (const auto& [id, node] : now) {
        if (id == 0) continue;  // the root never changes
        auto before = published_.find(id);
        if (before == published_.end()) {
            structure = true;
            if (!unknownState) continue;  // a new item: hosts read it with the layout
        } else if (before->second.children != node.children) {
            structure = true;
        }
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
        bool changed = false;
        for (const auto& [key, value] : node.props) {
            if (!unknownState && before != published_.end()) {
                auto old = before->second.props.find(key);
                if (old != before->second.props.end() && g_variant_equal(old->second.v, value.v))
                    continue;
            }
            g_variant_builder_add(&props, "{sv}", key.c_str(), value.v);
            changed = true;
        }
        if (changed) {
            g_variant_builder_add(&updated, "(i@a{sv})", id, g_variant_builder_end(&props));
            anyUpdated = true;
        } else {
            g_variant_builder_clear(&props);
        }
        if (before == published_.end()) continue;
        std::vector<const char*> gone;
        for (const auto& [key, value] : before->second.props)
            if (!node.props.count(key)) gone.push_back(key.c_str());
        if (!gone.empty()) {
            g_variant_builder_add(&removed, "(i@as)", id,
                                  g_variant_new_strv(gone.data(), gssize(gone.size())));
            anyRemoved = true;
        }
    }
    if (now.count(0) && published_.count(0) && now[0].children != published_[0].children)
        structure = true;

    GVariant* props = g_variant_ref_sink(
        g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                      g_variant_builder_end(&removed)));
    if (connection_ && (anyUpdated || anyRemoved))
        g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface,
                                      "ItemsPropertiesUpdated", props, nullptr);
    g_variant_unref(props);
    if (connection_ && structure)
        g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface,
                                      "LayoutUpdated", g_variant_new("(ui)", revision_, 0),
                                      nullptr);
    published_ = std::move(now);
}

}  // namespace orda::desk
