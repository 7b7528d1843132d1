/*
 * Serves a Menu to panel hosts as a com.canonical.dbusmenu object on D-Bus. Calls enter through
 * onMethodCall, which unpacks them, lets one method per request do the work and sends the reply.
 * Changes to the menu travel the other way: modelChanged marks the state dirty and queues one idle
 * publish, which compares a fresh snapshot with the last published one and emits signals for the
 * difference. Clicks are queued and run from an idle source after the reply, and a timer decides
 * when the menu counts as closed if no click settles it. The idle sources and the timer use GLib's
 * default main context and hold a raw pointer to the object, so the destructor has to remove them.
 */
#include "linux/dbus_menu.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>

#include "linux/glib_util.h"
#include "linux/shown_text.h"
#include "linux/user_activation.h"

namespace orda::desk {
namespace {

// The format strings in onMethodCall and the values built for replies and signals follow these
// signatures. Whoever changes a type here must change the matching pack or unpack code too.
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

// dbusmenu labels use "_" to mark the mnemonic; a literal one is doubled.
std::string escapeMnemonics(const std::string& text) {
    // "save_all" becomes "save__all". The reserve covers the usual text without underscores;
    // others may grow once more.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

// Hosts draw a tab as one space (GNOME, libdbusmenu, Qt alike), so the columns of a
// two-column line are joined by a dash the eye reads as the gap.
constexpr const char* kColumnGap = " \u2013 ";

// At most `limit` elements of a fixed array: a client's huge list costs nothing more.
std::vector<int> ints(GVariant* array, size_t limit) {
    // The fixed array belongs to the variant, so the elements are copied out and the caller may
    // unref the variant afterwards. With n = 5 and limit = 3 the first three are kept; the rest
    // are dropped without an error.
    gsize n = 0;
    auto* data = static_cast<const gint32*>(g_variant_get_fixed_array(array, &n, sizeof(gint32)));
    return {data, data + std::min<gsize>(n, limit)};
}

// Returns a floating "ai" with its own copy of the values. The element type is given explicitly,
// so an empty vector still yields a typed, empty array.
GVariant* intArray(const std::vector<int>& values) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(),
                                     sizeof(gint32));
}

// Every property a line can have, in the order hosts get them.
enum class Prop { type, label, enabled, visible, toggleType, toggleState, childrenDisplay, desc };
// publish and properties walk this list, so a property left out here would never reach a host even
// if valueOf knew it.
constexpr Prop kProps[] = {Prop::type,       Prop::label,      Prop::enabled,
                           Prop::visible,    Prop::toggleType, Prop::toggleState,
                           Prop::childrenDisplay, Prop::desc};
// Indexed by the numeric value of Prop: childrenDisplay is 6 and finds "children-display". The
// order must match the enum, not just the set of names.
constexpr const char* kPropNames[] = {"type",        "label",        "enabled",
                                      "visible",     "toggle-type",  "toggle-state",
                                      "children-display", "accessible-desc"};
const char* nameOf(Prop p) { return kPropNames[static_cast<int>(p)]; }

using Value = std::variant<bool, int, std::string_view>;

// A property as a host sees it; nullopt where the line has none.
std::optional<Value> valueOf(const DbusMenuLine& s, Prop p) {
    // Separators carry just their type and visibility; label, enabled and the rest count as
    // absent, so a comparison with an ordinary line reports them as removed.
    if (s.separator) {
        if (p == Prop::type) return Value(std::string_view("separator"));
        if (p == Prop::visible) return Value(s.visible);
        return std::nullopt;
    }
    switch (p) {
        case Prop::type: return std::nullopt;
        // This view, like the one for desc, points into the line itself. A Value must not outlive
        // the line it was read from.
        case Prop::label: return Value(std::string_view(s.label));
        case Prop::enabled: return Value(s.enabled);
        case Prop::visible: return Value(s.visible);
        case Prop::toggleType:
            // toggle is 0 for a line without a mark, 1 for a check mark and 2 for a radio mark. At
            // 0 both toggle properties are absent, which differs from an unchecked line, whose
            // toggle-state is 0.
            if (!s.toggle) return std::nullopt;
            return Value(std::string_view(s.toggle == 2 ? "radio" : "checkmark"));
        case Prop::toggleState:
            if (!s.toggle) return std::nullopt;
            return Value(s.state ? 1 : 0);
        case Prop::childrenDisplay:
            if (!s.submenu) return std::nullopt;
            return Value(std::string_view("submenu"));
        case Prop::desc:
            if (s.desc.empty()) return std::nullopt;
            return Value(std::string_view(s.desc));
    }
    return std::nullopt;
}

// Returns a floating variant. A string_view need not end in a null byte, so the text is copied by
// length and the copy is handed over to the variant.
GVariant* toVariant(const Value& v) {
    if (auto* b = std::get_if<bool>(&v)) return g_variant_new_boolean(*b);
    if (auto* i = std::get_if<int>(&v)) return g_variant_new_int32(*i);
    const auto& text = std::get<std::string_view>(v);
    return g_variant_new_take_string(g_strndup(text.data(), text.size()));
}

}  // namespace

// The property names a host asked for; none (or more than anyone needs) means all.
class DbusMenu::Names {
public:
    // An empty list stands for every property, so a default Names filters nothing out.
    Names() = default;
    explicit Names(GVariant* array) {
        // Returning early leaves the list empty, which means "all": an overlong request gets more
        // than it named, never less, and costs no string comparisons per property.
        if (g_variant_n_children(array) > kMaxNamesPerCall) return;
        GVariantIter it;
        const gchar* s = nullptr;
        g_variant_iter_init(&it, array);
        while (g_variant_iter_next(&it, "&s", &s)) names_.emplace_back(s);
    }
    // Holds one element even if that name is empty, so a request for a single property is never
    // taken for "all".
    explicit Names(std::string one) { names_.push_back(std::move(one)); }
    bool all() const { return names_.empty(); }
    bool wants(const char* name) const {
        return names_.empty() || std::find(names_.begin(), names_.end(), name) != names_.end();
    }

private:
    // Own copies of the names, so the variant they came from may be released while this object is
    // in use.
    std::vector<std::string> names_;
};

// Bounds for what a host may make us remember.
constexpr size_t kMaxHosts = 16;
// A click that finds the queue full is dropped, yet the host still gets a normal reply because the
// id was known.
constexpr size_t kMaxQueuedClicks = 64;
// GTK and Qt hosts hide the menu before they send the click that hid it.
constexpr std::chrono::milliseconds kClickAfterClose{150};

// activation may be null; clicks then run directly, without the wrapper that receives their
// timestamp.
DbusMenu::DbusMenu(std::string iconThemePath, std::chrono::milliseconds closeFallback,
                   std::chrono::milliseconds quietFallback, UserActivation* activation)
    : iconThemePath_(std::move(iconThemePath)),
      closeFallback_(closeFallback),
      quietFallback_(quietFallback),
      activation_(activation),
      object_(kIntrospection,
              [this](const std::string& sender, const std::string& method, GVariant* params,
                     GDBusMethodInvocation* invocation) {
                  onMethodCall(sender, method, params, invocation);
              },
              [this](const std::string& name) { return onGetProperty(name); }) {}

// The object leaves the bus first, so no call comes in during teardown. The sources and the menu's
// observer all hold this object's address, and the menu is shared and may live on, so each must be
// detached.
DbusMenu::~DbusMenu() {
    unexport();
    for (guint* source : {&publishIdle_, &clickIdle_, &closeTimer_})
        if (*source) g_source_remove(*source);
    if (menu_) menu_->setObserver(nullptr);
}

// The old menu may still be held elsewhere, and its observer would go on reporting changes to a
// menu no longer exported. A null menu is allowed and leaves a root without children. The call
// counts as a change, so hosts learn of the swap through the next publish.
void DbusMenu::setMenu(std::shared_ptr<Menu> menu) {
    if (menu_) menu_->setObserver(nullptr);
    menu_ = std::move(menu);
    if (menu_) menu_->setObserver([this] { modelChanged(); });
    modelChanged();
}

// Either function may be empty. They run in pairs around one opening, from opened() and closed(),
// however many open or close messages a host sends.
void DbusMenu::setObservers(std::function<void()> willOpen, std::function<void()> didClose) {
    willOpen_ = std::move(willOpen);
    didClose_ = std::move(didClose);
}

bool DbusMenu::exportOn(GDBusConnection* connection, const char* path) {
    return object_.exportOn(connection, path);
}

void DbusMenu::unexport() { object_.unexport(); }

// The one place where bus requests reach this class.
void DbusMenu::onMethodCall(const std::string& sender, const std::string& name,
                            GVariant* params, GDBusMethodInvocation* invocation) {
    // Answers the invocation with an error. Each invocation takes exactly one reply, so callers
    // return right after using this.
    auto unknownId = [invocation](int id) {
        replyError(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                   "Unknown menu item id " + std::to_string(id));
    };

    if (name == "GetLayout") {
        gint32 parent = 0, depth = 0;
        GVariant* names = nullptr;
        // "@as" hands over a reference, released below. Names has copied the strings by then, and
        // the layout does not refer to them.
        g_variant_get(params, "(ii@as)", &parent, &depth, &names);
        GVariant* layout = getLayout(parent, depth, Names(names));
        g_variant_unref(names);
        if (!layout) return unknownId(parent);
        // Comes after the lookup, so a request for an unknown id does not count as a sign that the
        // menu is still open.
        heardFrom(sender);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout));
    } else if (name == "GetGroupProperties") {
        GVariant *ids = nullptr, *names = nullptr;
        g_variant_get(params, "(@ai@as)", &ids, &names);
        GVariant* result = groupProperties(ints(ids, kMaxIdsPerCall), Names(names));
        g_variant_unref(ids);
        g_variant_unref(names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&result, 1));
    } else if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* prop = nullptr;
        g_variant_get(params, "(i&s)", &id, &prop);
        // property() returns a reference the caller owns. "(v)" takes one of its own, hence the
        // unref after the reply.
        GVariant* value = property(id, prop);
        if (!value)
            return replyError(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                              "No such menu property");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
    } else if (name == "Event") {
        gint32 id = 0;
        const gchar* eventId = nullptr;
        guint32 timestamp = 0;
        // The null pointer skips the event's data variant, which nothing here reads.
        g_variant_get(params, "(i&svu)", &id, &eventId, nullptr, &timestamp);
        if (!event(sender, id, eventId, timestamp)) return unknownId(id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "EventGroup") {
        GVariant* events = g_variant_get_child_value(params, 0);
        std::vector<int> errors;
        // Events past the limit are neither run nor listed among the errors.
        const size_t n = std::min<size_t>(g_variant_n_children(events), kMaxEventsPerCall);
        for (size_t i = 0; i < n; ++i) {
            gint32 id = 0;
            const gchar* eventId = nullptr;
            guint32 timestamp = 0;
            g_variant_get_child(events, i, "(i&svu)", &id, &eventId, nullptr, &timestamp);
            if (!event(sender, id, eventId, timestamp)) errors.push_back(id);
        }
        g_variant_unref(events);
        GVariant* result = intArray(errors);
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&result, 1));
    } else if (name == "AboutToShow") {
        gint32 id = 0;
        g_variant_get(params, "(i)", &id);
        bool known = true;
        bool update = aboutToShow(sender, id, &known);
        if (!known) return unknownId(id);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", update));
    } else if (name == "AboutToShowGroup") {
        GVariant* ids = nullptr;
        g_variant_get(params, "(@ai)", &ids);
        std::vector<int> updates, errors;
        // An unknown id makes aboutToShow return false, so it lands in errors alone. A known item
        // id lands in neither list; id 0 can land in updates.
        for (int id : ints(ids, kMaxIdsPerCall)) {
            bool known = true;
            if (aboutToShow(sender, id, &known)) updates.push_back(id);
            if (!known) errors.push_back(id);
        }
        g_variant_unref(ids);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai@ai)", intArray(updates), intArray(errors)));
    } else {
        replyError(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method");
    }
}

GVariant* DbusMenu::onGetProperty(const std::string& name) const {
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") {
        // The array length is 0 or 1, so a missing path gives an empty "as" rather than a list
        // holding an empty string.
        const gchar* paths[] = {iconThemePath_.c_str(), nullptr};
        return g_variant_new_strv(paths, iconThemePath_.empty() ? 0 : 1);
    }
    return nullptr;
}

// Visits a parent before its children and runs through hidden items and separators as well.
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
    // If item 7 is freed and a new item is allocated at its address, the stored weak pointer locks
    // to null, the test fails and the new item gets the next free id. Without it the new item
    // would inherit id 7, and a late click meant for the old one would run it.
    if (it != entries_.end() && it->second.item.lock() == item) return it->second;
    Entry& entry = entries_[item.get()];
    entry = Entry{item, nextId_++};
    // Ids are not handed out twice. The id of a dead item stays here with an expired pointer until
    // publish clears it out.
    byId_[entry.id] = item;
    return entry;
}

// An id's item while it stands in the menu (in a submenu of a submenu too).
std::shared_ptr<MenuItem> DbusMenu::find(int id) const {
    // 0 names the root, which has no item, and negative ids are never given out. Callers handle 0
    // before or after this call.
    if (!menu_ || id <= 0) return nullptr;
    auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    auto item = it->second.lock();
    if (!item) return nullptr;
    // Climbing from the item to the root costs only the nesting depth. An item that is still alive
    // but was taken out, or that sits under a submenu taken out, never reaches menu_ and counts as
    // unknown.
    for (const Menu* m = item->menu(); m; m = m->parent())
        if (m == menu_.get()) return item;
    return nullptr;
}

// Collects what a host may see of one item in plain values, so that publish can compare two
// moments after the item itself has changed. The children are left for snapshot() to fill in.
DbusMenu::Shown DbusMenu::shown(const MenuItem& item) {
    Shown s;
    s.visible = !item.hidden();
    if (item.kind() == MenuItem::Kind::Separator) {
        s.separator = true;
        return s;
    }
    // Escaping comes last, so that shownText works on the real text and cannot part a doubled
    // underscore. A title "Open" with "Ctrl_O" on the right, if shownText leaves both as they are,
    // becomes "Open – Ctrl__O".
    s.label = escapeMnemonics(shownText(item.title(), ServerText::kZeile, 1));
    if (!item.right().empty()) s.label += kColumnGap + escapeMnemonics(shownText(item.right(), ServerText::kZeile, 1));
    // Section headers are shown as plain disabled lines.
    s.enabled = item.kind() == MenuItem::Kind::Normal && item.enabled();
    if (item.checkable()) {
        s.toggle = item.radio() ? 2 : 1;
        s.state = item.checked();
    }
    // Tests for the submenu's presence, not its length: an empty submenu still shows as one.
    s.submenu = static_cast<bool>(item.submenu());
    s.desc = shownText(item.tooltip(), ServerText::kText, 4);
    return s;
}

// Returns a floating dictionary in the order of kProps, whatever order the host named the
// properties in.
GVariant* DbusMenu::properties(const Shown& shown, const Names& names) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
    for (Prop p : kProps)
        if (names.wants(nameOf(p)))
            if (auto v = valueOf(shown, p)) g_variant_builder_add(&props, "{sv}", nameOf(p), toVariant(*v));
    return g_variant_builder_end(&props);
}

// Floating when made afresh, else the published line's own (g_variant_new takes a ref).
GVariant* DbusMenu::servedProperties(int id, const MenuItem& item, const Names& names) {
    // The cached dictionary fits only a request for all properties while nothing has changed since
    // the last publish. In between, published_ may lag behind the menu, so the answer is built
    // from the item itself; the same goes for an id not yet published.
    auto it = names.all() && !dirty_ ? published_.find(id) : published_.end();
    if (it == published_.end()) return properties(shown(item), names);
    if (!it->second.all) {
        // Sinking the floating reference makes this line its owner. The shared pointer lets
        // publish carry the same dictionary over to the next snapshot.
        GVariant* all = g_variant_ref_sink(properties(it->second, names));
        g_variant_get_data(all);  // flat from now on: later replies copy it as it is
        it->second.all.reset(all, g_variant_unref);
    }
    return it->second.all.get();
}

// Built from values, not format strings: a menu of thousands of lines is read in one call.
GVariant* DbusMenu::layoutNode(int id, const MenuItem* item, const Menu* children, int depth,
                               const Names& names) {
    std::vector<GVariant*> kids;
    // A depth of 0 gives the node alone, 1 adds its children, and a negative depth the whole tree.
    // From depth 2, children are built with 1 and grandchildren with 0, which ends the descent;
    // negative values stay at -1 and never reach 0.
    if (children && depth != 0) {
        kids.reserve(children->items().size());
        for (const auto& child : children->items()) {
            Entry& entry = entryFor(child);
            kids.push_back(g_variant_new_variant(layoutNode(entry.id, child.get(),
                                                            child->submenu().get(),
                                                            depth < 0 ? -1 : depth - 1, names)));
        }
    }
    // A null item marks the root. The array gets its element type explicitly because a node
    // without children could not supply one. The floating children pass into the array, and the
    // array into the tuple.
    GVariant* fields[] = {
        g_variant_new_int32(id), item ? servedProperties(id, *item, names) : rootProperties(names),
        g_variant_new_array(G_VARIANT_TYPE_VARIANT, kids.data(), kids.size())};
    return g_variant_new_tuple(fields, 3);
}

// The root has a single property. A filter that does not ask for it gets an empty dictionary, not
// an error.
GVariant* DbusMenu::rootProperties(const Names& names) const {
    GVariantBuilder root;
    g_variant_builder_init(&root, G_VARIANT_TYPE_VARDICT);
    if (names.wants("children-display"))
        g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&root);
}

GVariant* DbusMenu::getLayout(int parentId, int depth, const Names& names) {
    // Records that a host is about to read the current state, which modelChanged and publish need
    // to know. Every method that hands out menu contents must do this.
    served();
    if (parentId == 0) return layoutNode(0, nullptr, menu_.get(), depth, names);
    auto item = find(parentId);
    if (!item) return nullptr;
    return layoutNode(parentId, item.get(), item->submenu().get(), depth, names);
}

// An empty id list asks for the root and every item. Otherwise the answer follows the order asked
// for, and an id named twice is answered twice.
GVariant* DbusMenu::groupProperties(const std::vector<int>& ids, const Names& names) {
    served();
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    auto add = [&](const std::shared_ptr<MenuItem>& item) {
        Entry& entry = entryFor(item);
        GVariant* pair[] = {g_variant_new_int32(entry.id), servedProperties(entry.id, *item, names)};
        g_variant_builder_add_value(&out, g_variant_new_tuple(pair, 2));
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

// Returns an owned reference, or null if the id is unknown or the line lacks that property, as
// with toggle-state on a plain line.
GVariant* DbusMenu::property(int id, const std::string& name) {
    served();
    auto item = find(id);
    if (!item && id != 0) return nullptr;
    const Names one(name);
    GVariant* props = item ? properties(shown(*item), one) : rootProperties(one);
    GVariant* value = g_variant_lookup_value(props, name.c_str(), nullptr);
    // The dictionary may still be floating, so it is sunk before it is released. The value found
    // in it holds its own reference and survives.
    g_variant_unref(g_variant_ref_sink(props));
    return value;
}

// A click costs a token of the client's budget, refilled at kClicksPerSecond: a client
// that floods clicks gets a few run, not one request to the server per click.
bool DbusMenu::mayClick(const std::string& sender) {
    const gint64 now = g_get_monotonic_time();
    auto it = budgets_.find(sender);
    if (it == budgets_.end()) {
        // A full table is emptied as a whole, so clients still present get a fresh burst too. That
        // bounds the memory without tracking which client has left.
        if (budgets_.size() >= kMaxHosts) budgets_.clear();  // gone clients start afresh
        it = budgets_.emplace(sender, Budget{kClickBurst, now}).first;
    }
    Budget& b = it->second;
    // The time is in microseconds: 500000 since the last click is half a second and adds half of
    // kClicksPerSecond, capped at kClickBurst. With 0.4 tokens after refilling, the click is
    // refused and the 0.4 is kept.
    b.tokens = std::min(kClickBurst, b.tokens + double(now - b.at) / G_USEC_PER_SEC * kClicksPerSecond);
    b.at = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// Returns false only for an unknown id. A click that is dropped because the queue or the budget is
// exhausted still returns true.
bool DbusMenu::event(const std::string& sender, int id, const std::string& eventId,
                     uint32_t timestamp) {
    if (id == 0) {
        if (eventId == "opened") {
            opened(sender);
        } else if (eventId == "closed") {
            if (reportsClosing_.size() < kMaxHosts) reportsClosing_.insert(sender);
            // The close is delayed rather than reported at once. If "closed" comes at 0 ms and the
            // click at 40 ms, the click runs first and runClicks then reports the close; without
            // the delay didClose_ would run before the chosen action.
            if (open_) armCloseTimer(kClickAfterClose);
        } else {
            heardFrom(sender);
        }
        return true;
    }
    auto item = find(id);
    if (!item) return false;
    heardFrom(sender);
    // The queue is tested before the budget, so a click refused for lack of room costs no token.
    if (eventId == "clicked" && clicks_.size() < kMaxQueuedClicks && mayClick(sender)) {
        // Run the action once the reply is out: it may open a modal dialog.
        clicks_.push_back({item, timestamp});
        // One idle source serves all clicks queued before it runs.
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
        // Submenus are already part of the layout and changes to them are signalled like any
        // other, so opening one never asks the host to read again.
        if (*known) heardFrom(sender);
        return false;
    }
    // Must run before dirty_ is read, since willOpen_ may change the menu and the host then needs
    // to hear that an update is due.
    opened(sender);
    return dirty_;  // the observer may already have changed the menu
}

void DbusMenu::runClicks() {
    // Cleared before any action runs: an action that spins a nested main loop can receive a
    // further click, which must be able to queue a new idle source.
    clickIdle_ = 0;
    // Taken out of the member so that clicks arriving during an action do not disturb the loop.
    // The clear() is needed because a moved-from container is in an unspecified state.
    auto pending = std::move(clicks_);
    clicks_.clear();
    // A counter, not a flag, because a modal dialog can lead to a nested runClicks. The count goes
    // 1, 2, 1, 0, and the inner closed() at 1 does nothing; the outermost run reports the close.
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
    // A host known to send "closed" gets the long wait; one that has not done so yet gets the
    // quiet one, which heardFrom can extend.
    armCloseTimer(reportsClosing_.count(sender) ? closeFallback_ : quietFallback_);
    // A host may send both AboutToShow and "opened" for one opening. The second restarts the timer
    // but does not call willOpen_ again. Setting open_ before the callback gives the same
    // protection if the callback leads back here.
    if (open_) return;
    open_ = true;
    if (willOpen_) intoLogic("tray menu opening", willOpen_);
}

// A host that never says "closed" keeps the menu open only while it shows signs of it,
// and never longer than the fallback for hosts that do.
void DbusMenu::heardFrom(const std::string& sender) {
    // Signs of life count only from the host that opened the menu last, and only if it does not
    // report closing itself.
    if (!open_ || sender != openedBy_ || reportsClosing_.count(sender)) return;
    const auto elapsed =
        std::chrono::milliseconds((g_get_monotonic_time() - openedAt_) / 1000);
    // Say quietFallback_ is 5 s and closeFallback_ 60 s. After 20 s a request earns another 5 s,
    // after 57 s just 3 s, and after 61 s the timer fires at once. The max keeps a negative rest
    // from turning into a huge unsigned delay.
    armCloseTimer(std::max(std::chrono::milliseconds(0),
                           std::min(quietFallback_, closeFallback_ - elapsed)));
}

// At most one timer is pending; a new call replaces the earlier deadline, whether that makes it
// sooner or later.
void DbusMenu::armCloseTimer(std::chrono::milliseconds after) {
    if (closeTimer_) g_source_remove(closeTimer_);
    closeTimer_ = g_timeout_add(
        static_cast<guint>(after.count()),
        +[](gpointer self) {
            auto* menu = static_cast<DbusMenu*>(self);
            // The running source is removed by its return value. Were the id still set, closed()
            // would remove it as well.
            menu->closeTimer_ = 0;
            menu->closed();
            return G_SOURCE_REMOVE;
        },
        this);
}

// Reached from the timer and from runClicks, and harmless when repeated: once open_ is false,
// nothing more is reported.
void DbusMenu::closed() {
    if (closeTimer_) g_source_remove(closeTimer_);
    closeTimer_ = 0;
    // Clicks still to run report the close themselves once they ran.
    if (!open_ || clicking_ || !clicks_.empty()) return;
    open_ = false;
    if (didClose_) intoLogic("tray menu closing", didClose_);
}

// The first flag makes the next change take a new revision; the second makes the next publish
// resend every line, since the host may have read a half-finished burst.
void DbusMenu::served() {
    servedSinceBump_ = true;
    if (dirty_) servedWhileDirty_ = true;
}

void DbusMenu::modelChanged() {
    // The first change of a burst takes a new revision, and so does any change after a
    // host was served the current one: a revision always names one layout.
    if (!dirty_ || servedSinceBump_) {
        // From a clean revision 5, the first change makes it 6 and a second leaves it at 6. If a
        // host then reads 6, a third change makes it 7, though all three still share one publish.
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
    out.reserve(published_.size() + 16);
    // Children are gathered in a local list and stored after the recursion, since the recursion
    // adds entries to the map. Storing them before the line's own assignment from shown() would
    // wipe them.
    std::function<void(int, const Menu*)> add = [&](int id, const Menu* menu) {
        if (!menu) return;
        std::vector<int> children;
        children.reserve(menu->items().size());
        for (const auto& item : menu->items()) {
            const int child = entryFor(item).id;
            children.push_back(child);
            out[child] = shown(*item);
            add(child, item->submenu().get());
        }
        out[id].children = std::move(children);
    };
    // The root gets an entry even without a menu, so a menu that is set or dropped later shows up
    // as a changed child list.
    out[0];
    add(0, menu_.get());
    return out;
}

void DbusMenu::publish() {
    publishIdle_ = 0;
    // Reset before the snapshot, so that a change made from here on counts as new and queues
    // another publish.
    dirty_ = false;
    // Gives new items their ids and remembers check items before anyone asks.
    Snapshot now = snapshot();
    // Items that were taken out but are still held elsewhere keep their ids, and get them back if
    // they return to the menu. Only dead ones are dropped.
    std::erase_if(entries_, [](const auto& kv) { return kv.second.item.expired(); });
    std::erase_if(byId_, [](const auto& kv) { return kv.second.expired(); });

    // A host served between two publishes may hold any state of that burst: it gets
    // the whole menu again.
    const bool unknownState = std::exchange(servedWhileDirty_, false);
    // The size catches lines that came or went; the comparison of child lists below catches a
    // reordering, a move, or one line swapped for another.
    bool structure = unknownState || now.size() != published_.size();
    GVariantBuilder updated, removed;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
    bool anyUpdated = false, anyRemoved = false;
    for (auto& [id, line] : now) {
        auto before = published_.find(id);
        // Points into published_, as do the text views read from it below, so published_ must stay
        // untouched until the loop is done.
        const Shown* old = before == published_.end() ? nullptr : &before->second;
        if (!old || old->children != line.children) structure = true;
        if (id == 0) continue;  // the root's properties never change
        if (!old && !unknownState) continue;  // a new item: hosts read it with the layout
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
        bool changed = false;
        std::vector<const char*> gone;
        for (Prop p : kProps) {
            const auto value = valueOf(line, p);
            const auto was = old ? valueOf(*old, p) : std::nullopt;
            // Absent and present values compare as different, and texts by content. Ticking a line
            // turns toggle-state from 0 to 1 and sends it as updated; clearing its tooltip lists
            // accessible-desc as removed.
            if (value && (unknownState || value != was)) {
                g_variant_builder_add(&props, "{sv}", nameOf(p), toVariant(*value));
                changed = true;
            } else if (!value && was) {
                gone.push_back(nameOf(p));
            }
        }
        // An unchanged line inherits the dictionary already built for it, so replies after a small
        // change need not rebuild the whole menu. A changed line starts without one.
        if (old && !changed && gone.empty()) line.all = old->all;
        if (changed) {
            g_variant_builder_add(&updated, "(i@a{sv})", id, g_variant_builder_end(&props));
            anyUpdated = true;
        } else {
            // A builder that is not ended must be cleared, or its contents leak.
            g_variant_builder_clear(&props);
        }
        if (!gone.empty()) {
            g_variant_builder_add(&removed, "(i@as)", id,
                                  g_variant_new_strv(gone.data(), gssize(gone.size())));
            anyRemoved = true;
        }
    }

    // Both builders are ended here even if nothing is sent. Sinking the result gives a reference
    // that the unref below releases in either case.
    GVariant* props = g_variant_ref_sink(
        g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                      g_variant_builder_end(&removed)));
    if (anyUpdated || anyRemoved) object_.emit("ItemsPropertiesUpdated", props);
    g_variant_unref(props);
    // Parent 0 tells hosts to read the whole tree again, even if only one submenu changed.
    if (structure) object_.emit("LayoutUpdated", g_variant_new("(ui)", revision_, 0));
    // Becomes the baseline for the next comparison and the source of cached replies.
    published_ = std::move(now);
}

}  // namespace orda::desk
