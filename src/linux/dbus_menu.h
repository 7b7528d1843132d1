#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <gio/gio.h>

#include "linux/dbus_object.h"
#include "platform/menu.h"

namespace orda::desk {

class UserActivation;

// What a host was told of a menu line: its properties, and for a parent its children.
// A few plain fields (not a GVariant per property), so a long menu stays small.
struct DbusMenuLine {
    std::string label, desc;
    bool separator = false, enabled = true, visible = true, submenu = false;
    uint8_t toggle = 0;  // 0 none, 1 checkmark, 2 radio
    bool state = false;
    std::vector<int> children;
    // All its properties as served, made when a host first asks for them: a panel reading
    // the whole menu again costs no new values for lines that did not change.
    std::shared_ptr<GVariant> all;
};

// Serves an orda::Menu as com.canonical.dbusmenu on one object path, so a
// tray host can draw it and send clicks back.
//
// Item ids stay the same while an item lives (root is 0). Every burst of model
// changes is compared with what was published before: changed properties of
// existing items go out as ItemsPropertiesUpdated (GNOME's host reads them from
// nowhere else), items added, removed or moved as LayoutUpdated. A revision is
// never served for two different layouts: a change after a layout was served
// takes a new one.
//
// A host opens the menu with AboutToShow(0) or Event(0, "opened") and closes it
// with Event(0, "closed"); a click counts as closing. A click runs before the close
// reaches the observer, so work deferred to the close cannot take the clicked item
// away; hosts that say "closed" before "clicked" get `kClickAfterClose` for the click
// to follow. An open menu that is not
// reported closed counts as closed after `closeFallback` for a host that reported
// closing before, and after `quietFallback` without any word from the host for one
// that never did.
class DbusMenu {
public:
    // Work a single call may ask for: ids of a group call, events of EventGroup, property
    // names (a longer list counts as "all"). Real hosts stay far below; a client that sends
    // more gets the first ones served, so no call holds the main loop for long.
    static constexpr size_t kMaxIdsPerCall = 20000;
    static constexpr size_t kMaxEventsPerCall = 64;
    static constexpr size_t kMaxNamesPerCall = 32;
    // Clicks each client may have run: a burst of this many, then this many per second.
    static constexpr double kClicksPerSecond = 5;
    static constexpr double kClickBurst = 10;

    DbusMenu(std::string iconThemePath, std::chrono::milliseconds closeFallback,
             std::chrono::milliseconds quietFallback, UserActivation* activation = nullptr);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    void setMenu(std::shared_ptr<Menu> menu);
    void setObservers(std::function<void()> willOpen, std::function<void()> didClose);

    // Exports the interface at `path`; false (and nothing exported) on failure.
    bool exportOn(GDBusConnection* connection, const char* path);
    void unexport();

private:
    struct Entry {
        std::weak_ptr<MenuItem> item;
        int id = 0;
    };
    using Shown = DbusMenuLine;
    using Snapshot = std::unordered_map<int, Shown>;
    struct Click {
        std::weak_ptr<MenuItem> item;
        uint32_t timestamp = 0;
    };
    struct Budget {  // clicks a client may still have run, refilled over time
        double tokens = kClickBurst;
        gint64 at = 0;  // monotonic microseconds of the last refill
    };
    class Names;  // the property names a host asked for

    void onMethodCall(const std::string& sender, const std::string& method, GVariant* params,
                      GDBusMethodInvocation* invocation);
    GVariant* onGetProperty(const std::string& property) const;

    // Bus requests, already converted from GVariant.
    GVariant* getLayout(int parentId, int depth, const Names& names);
    GVariant* groupProperties(const std::vector<int>& ids, const Names& names);
    GVariant* property(int id, const std::string& name);  // owned; nullptr when unset
    bool event(const std::string& sender, int id, const std::string& eventId,
               uint32_t timestamp);                       // false for an unknown id
    bool aboutToShow(const std::string& sender, int id, bool* known);  // "needs update"
    bool mayClick(const std::string& sender);

    Entry& entryFor(const std::shared_ptr<MenuItem>& item);
    std::shared_ptr<MenuItem> find(int id) const;
    GVariant* layoutNode(int id, const MenuItem* item, const Menu* children, int depth,
                         const Names& names);
    static Shown shown(const MenuItem& item);
    static GVariant* properties(const Shown& shown, const Names& names);
    GVariant* servedProperties(int id, const MenuItem& item, const Names& names);
    GVariant* rootProperties(const Names& names) const;
    void walk(const Menu& menu, const std::function<void(const std::shared_ptr<MenuItem>&)>& f);
    Snapshot snapshot();
    void served();

    void modelChanged();
    void publish();
    void opened(const std::string& sender);
    void heardFrom(const std::string& sender);
    void closed();
    void armCloseTimer(std::chrono::milliseconds after);
    void runClicks();

    std::string iconThemePath_;
    std::chrono::milliseconds closeFallback_, quietFallback_;
    UserActivation* activation_;
    std::shared_ptr<Menu> menu_;
    std::function<void()> willOpen_, didClose_;

    std::unordered_map<const MenuItem*, Entry> entries_;
    std::unordered_map<int, std::weak_ptr<MenuItem>> byId_;
    int nextId_ = 1;
    guint32 revision_ = 1;
    bool dirty_ = false;
    bool servedSinceBump_ = false;   // a host saw revision_ as it is now
    bool servedWhileDirty_ = false;  // ... and that was a state between two publishes
    Snapshot published_;
    bool open_ = false;
    std::string openedBy_;
    gint64 openedAt_ = 0;  // monotonic microseconds
    std::set<std::string> reportsClosing_;  // hosts (unique names) that sent "closed"
    std::map<std::string, Budget> budgets_;  // per client (unique name)
    std::deque<Click> clicks_;
    int clicking_ = 0;  // runClicks on the stack (an action may run a nested loop)

    DbusObject object_;
    guint publishIdle_ = 0;
    guint clickIdle_ = 0;
    guint closeTimer_ = 0;
};

}  // namespace orda::desk
