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

#include "platform/menu.h"

namespace orda::desk {

class UserActivation;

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
    struct Variant {  // an owned GVariant
        GVariant* v = nullptr;
        explicit Variant(GVariant* value = nullptr) : v(value ? g_variant_ref_sink(value) : nullptr) {}
        Variant(const Variant& o) : v(o.v ? g_variant_ref(o.v) : nullptr) {}
        Variant& operator=(Variant o) {
            std::swap(v, o.v);
            return *this;
        }
        ~Variant() {
            if (v) g_variant_unref(v);
        }
    };
    // What a host can know of the menu: each id's properties and children.
    struct Node {
        std::map<std::string, Variant> props;
        std::vector<int> children;
    };
    using Snapshot = std::map<int, Node>;
    struct Click {
        std::weak_ptr<MenuItem> item;
        uint32_t timestamp = 0;
    };

    static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* params,
                             GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* onGetProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property,
                                   GError** error, gpointer self);

    // Bus requests, already converted from GVariant.
    GVariant* getLayout(int parentId, int depth, const std::vector<std::string>& names);
    GVariant* groupProperties(const std::vector<int>& ids, const std::vector<std::string>& names);
    GVariant* property(int id, const std::string& name);  // owned; nullptr when unset
    bool event(const std::string& sender, int id, const std::string& eventId,
               uint32_t timestamp);                       // false for an unknown id
    bool aboutToShow(const std::string& sender, int id, bool* known);  // "needs update"

    Entry& entryFor(const std::shared_ptr<MenuItem>& item);
    std::shared_ptr<MenuItem> find(int id);
    GVariant* layoutNode(int id, const MenuItem* item, const Menu* children, int depth,
                         const std::vector<std::string>& names);
    GVariant* properties(const MenuItem& item, Entry& entry,
                         const std::vector<std::string>& names);
    GVariant* rootProperties(const std::vector<std::string>& names) const;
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
    std::deque<Click> clicks_;
    int clicking_ = 0;  // runClicks on the stack (an action may run a nested loop)

    GDBusConnection* connection_ = nullptr;
    std::string path_;
    guint registration_ = 0;
    guint publishIdle_ = 0;
    guint clickIdle_ = 0;
    guint closeTimer_ = 0;
};

}  // namespace orda::desk
