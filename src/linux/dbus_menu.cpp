#include "linux/dbus_menu.h"

#include <algorithm>

#include "linux/glib_util.h"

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

DbusMenu::DbusMenu(std::string iconThemePath, std::chrono::milliseconds closeFallback)
    : iconThemePath_(std::move(iconThemePath)), closeFallback_(closeFallback) {}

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

void DbusMenu::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant* params,
                            GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<DbusMenu*>(data);
    const std::string name = method;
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
        g_variant_get(params, "(i&svu)", &id, &eventId, nullptr, nullptr);
        if (!self->event(id, eventId)) return unknownId(id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "EventGroup") {
        GVariantIter* it = nullptr;
        g_variant_get(params, "(a(isvu))", &it);
        std::vector<int> errors;
        gint32 id = 0;
        const gchar* eventId = nullptr;
        while (g_variant_iter_next(it, "(i&svu)", &id, &eventId, nullptr, nullptr))
            if (!self->event(id, eventId)) errors.push_back(id);
        g_variant_iter_free(it);
        GVariant* result = intArray(errors);
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&result, 1));
    } else if (name == "AboutToShow") {
        gint32 id = 0;
        g_variant_get(params, "(i)", &id);
        bool known = true;
        bool update = self->aboutToShow(id, &known);
        if (!known) return unknownId(id);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", update));
    } else if (name == "AboutToShowGroup") {
        GVariant* ids = nullptr;
        g_variant_get(params, "(@ai)", &ids);
        std::vector<int> updates, errors;
        for (int id : ints(ids)) {
            bool known = true;
            if (self->aboutToShow(id, &known)) updates.push_back(id);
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
    entry = Entry{item, nextId_++, false};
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
    std::string label = escapeMnemonics(item.title());
    if (!item.right().empty()) label += "\t" + escapeMnemonics(item.right());
    props.add("label", g_variant_new_string(label.c_str()));
    // Section headers are shown as plain disabled lines.
    bool enabled = item.kind() == MenuItem::Kind::Normal && item.enabled();
    props.add("enabled", g_variant_new_boolean(enabled));
    props.add("visible", g_variant_new_boolean(!item.hidden()));
    if (item.checked()) entry.toggles = true;
    if (entry.toggles) {
        props.add("toggle-type", g_variant_new_string("checkmark"));
        props.add("toggle-state", g_variant_new_int32(item.checked() ? 1 : 0));
    }
    if (item.submenu()) props.add("children-display", g_variant_new_string("submenu"));
    if (!item.tooltip().empty())
        props.add("accessible-desc", g_variant_new_string(item.tooltip().c_str()));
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
    GVariant* props = nullptr;
    if (item) {
        props = properties(*item, entries_.at(item), names);
    } else {
        PropertyBuilder root(names);
        root.add("children-display", g_variant_new_string("submenu"));
        props = root.end();
    }
    return g_variant_new("(i@a{sv}av)", id, props, &kids);
}

GVariant* DbusMenu::getLayout(int parentId, int depth, const std::vector<std::string>& names) {
    if (parentId == 0) return layoutNode(0, nullptr, menu_.get(), depth, names);
    auto item = find(parentId);
    if (!item) return nullptr;
    return layoutNode(parentId, item.get(), item->submenu().get(), depth, names);
}

GVariant* DbusMenu::groupProperties(const std::vector<int>& ids,
                                    const std::vector<std::string>& names) {
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    auto add = [&](const std::shared_ptr<MenuItem>& item) {
        Entry& entry = entryFor(item);
        g_variant_builder_add(&out, "(i@a{sv})", entry.id, properties(*item, entry, names));
    };
    if (ids.empty()) {
        if (menu_) walk(*menu_, add);
    } else {
        for (int id : ids)
            if (auto item = find(id)) add(item);  // unknown ids are left out
    }
    return g_variant_builder_end(&out);
}

GVariant* DbusMenu::property(int id, const std::string& name) {
    auto item = find(id);
    if (!item) return nullptr;
    GVariant* props = properties(*item, entryFor(item), {name});
    GVariant* value = g_variant_lookup_value(props, name.c_str(), nullptr);
    g_variant_unref(g_variant_ref_sink(props));
    return value;
}

bool DbusMenu::event(int id, const std::string& eventId) {
    if (id == 0) {
        if (eventId == "opened") opened();
        else if (eventId == "closed") closed();
        return true;
    }
    auto item = find(id);
    if (!item) return false;
    if (eventId == "clicked") {
        // Run the action once the reply is out: it may open a modal dialog.
        clicks_.push_back(item);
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

bool DbusMenu::aboutToShow(int id, bool* known) {
    if (id != 0) {
        *known = static_cast<bool>(find(id));
        return false;
    }
    opened();
    return dirty_;  // the observer may already have changed the menu
}

void DbusMenu::runClicks() {
    clickIdle_ = 0;
    auto pending = std::move(clicks_);
    clicks_.clear();
    closed();  // the menu is gone once an item is chosen
    for (const auto& weak : pending) {
        auto item = weak.lock();
        // An earlier action may have taken it out of the menu.
        if (item && find(entryFor(item).id) == item)
            intoLogic("tray menu click", [&] { item->activate(); });
    }
}

void DbusMenu::opened() {
    if (closeTimer_) g_source_remove(closeTimer_);
    closeTimer_ = g_timeout_add(
        static_cast<guint>(closeFallback_.count()),
        +[](gpointer self) {
            auto* menu = static_cast<DbusMenu*>(self);
            menu->closeTimer_ = 0;
            menu->closed();
            return G_SOURCE_REMOVE;
        },
        this);
    if (open_) return;
    open_ = true;
    if (willOpen_) intoLogic("tray menu opening", willOpen_);
}

void DbusMenu::closed() {
    if (closeTimer_) g_source_remove(closeTimer_);
    closeTimer_ = 0;
    if (!open_) return;
    open_ = false;
    if (didClose_) intoLogic("tray menu closing", didClose_);
}

void DbusMenu::modelChanged() {
    if (!dirty_) {
        dirty_ = true;
        ++revision_;
    }
    if (!publishIdle_)
        publishIdle_ = g_idle_add(
            +[](gpointer self) {
                static_cast<DbusMenu*>(self)->publish();
                return G_SOURCE_REMOVE;
            },
            this);
}

void DbusMenu::publish() {
    publishIdle_ = 0;
    dirty_ = false;
    // Give new items their ids and remember check items before anyone asks.
    if (menu_)
        walk(*menu_, [this](const std::shared_ptr<MenuItem>& item) {
            if (item->checked()) entryFor(item).toggles = true;
            else entryFor(item);
        });
    std::erase_if(entries_, [](const auto& kv) { return kv.second.item.expired(); });
    if (connection_)
        g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface,
                                      "LayoutUpdated", g_variant_new("(ui)", revision_, 0),
                                      nullptr);
}

}  // namespace orda::desk
