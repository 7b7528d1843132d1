#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <gio/gio.h>

#include "platform/menu.h"

namespace orda::desk {

// Serves an orda::Menu as com.canonical.dbusmenu on one object path, so a
// tray host can draw it and send clicks back.
//
// Item ids stay the same while an item lives (root is 0). Every burst of model
// changes becomes one LayoutUpdated. A host opens the menu with AboutToShow(0)
// or Event(0, "opened") and closes it with Event(0, "closed"); a click counts as
// closing, and an open menu that is never reported closed counts as closed
// after `closeFallback`.
class DbusMenu {
public:
    DbusMenu(std::string iconThemePath, std::chrono::milliseconds closeFallback);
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
        bool toggles = false;  // once shown with a check mark, always a check item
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
    bool event(int id, const std::string& eventId);       // false for an unknown id
    bool aboutToShow(int id, bool* known);                // returns "needs update"

    Entry& entryFor(const std::shared_ptr<MenuItem>& item);
    std::shared_ptr<MenuItem> find(int id);
    GVariant* layoutNode(int id, const MenuItem* item, const Menu* children, int depth,
                         const std::vector<std::string>& names);
    GVariant* properties(const MenuItem& item, Entry& entry,
                         const std::vector<std::string>& names);
    void walk(const Menu& menu, const std::function<void(const std::shared_ptr<MenuItem>&)>& f);

    void modelChanged();
    void publish();
    void opened();
    void closed();
    void runClicks();

    std::string iconThemePath_;
    std::chrono::milliseconds closeFallback_;
    std::shared_ptr<Menu> menu_;
    std::function<void()> willOpen_, didClose_;

    std::unordered_map<const MenuItem*, Entry> entries_;
    int nextId_ = 1;
    guint32 revision_ = 1;
    bool dirty_ = false;
    bool open_ = false;
    std::deque<std::weak_ptr<MenuItem>> clicks_;

    GDBusConnection* connection_ = nullptr;
    std::string path_;
    guint registration_ = 0;
    guint publishIdle_ = 0;
    guint clickIdle_ = 0;
    guint closeTimer_ = 0;
};

}  // namespace orda::desk
