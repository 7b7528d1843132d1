// The tray menu's D-Bus server against a second connection on a private bus: what a
// session-bus client can make it do per call, and which ids it still answers for.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/dbus_menu.h"

namespace orda::desk {
namespace {

const gchar* const kLabelOnly[] = {"label", nullptr};
const gchar* const kAllNames[] = {nullptr};  // none named: all properties
// What libdbusmenu-glib asks GetLayout for; it fetches the rest with GetGroupProperties.
const gchar* const kLibdbusmenuLayoutNames[] = {"type", "label", "visible", "enabled",
                                                "children-display", "accessible-desc", nullptr};

constexpr const char* kPath = "/MenuBar";

class DbusMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(testBus);
    }
    static void TearDownTestSuite() {
        g_test_dbus_down(testBus);
        g_object_unref(testBus);
    }

    void SetUp() override {
        ours = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(ours);
        client = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(testBus),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_TRUE(client);
        menu->add(MenuItem::make("Quellhof öffnen", [this] { ++clicks; }));
        sub->add(MenuItem::make("Kunde A", [this] { ++clicks; }));
        auto holder = MenuItem::make("Ziel");
        holder->setSubmenu(sub);
        menu->add(holder);
        dbus.setMenu(menu);
        ASSERT_TRUE(dbus.exportOn(ours, kPath));
        settle();
    }
    void TearDown() override {
        dbus.unexport();
        g_object_unref(client);
        g_object_unref(ours);
    }

    // Lets idle callbacks (publish, clicks) run.
    static void settle() {
        for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    }

    // Calls the menu from the client and runs our side until the answer is in.
    GVariant* call(const char* method, GVariant* args) {
        GVariant* reply = nullptr;
        bool done = false;
        struct Wait {
            GVariant** reply;
            bool* done;
        } wait{&reply, &done};
        g_dbus_connection_call(
            client, g_dbus_connection_get_unique_name(ours), kPath, "com.canonical.dbusmenu",
            method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                *w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                *w->done = true;
            },
            &wait);
        while (!done) g_main_context_iteration(nullptr, TRUE);
        settle();
        return reply;
    }

    int idOf(const std::string& label) {
        GVariant* reply = call("GetGroupProperties", g_variant_new("(@ai^as)",
            g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, sizeof(gint32)),
            kLabelOnly));
        int found = -1;
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            gint32 id = 0;
            GVariant* props = nullptr;
            g_variant_get_child(list, i, "(i@a{sv})", &id, &props);
            const gchar* text = nullptr;
            if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
            g_variant_unref(props);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        return found;
    }

    static GVariant* ids(const std::vector<gint32>& values) {
        return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, values.data(), values.size(),
                                         sizeof(gint32));
    }

    static GTestDBus* testBus;
    GDBusConnection* ours = nullptr;
    GDBusConnection* client = nullptr;
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();
    std::shared_ptr<Menu> sub = std::make_shared<Menu>();
    DbusMenu dbus{"", std::chrono::seconds(60), std::chrono::seconds(10)};
    int clicks = 0;
};

GTestDBus* DbusMenuTest::testBus = nullptr;

// A group call with a million ids is answered for the first ones only: its work is bounded
// however long the list a client sends.
TEST_F(DbusMenuTest, GroupCallsServeABoundedNumberOfIds) {
    const int open = idOf("Quellhof öffnen");
    ASSERT_GT(open, 0);
    const std::vector<gint32> many(1000000, open);

    GVariant* reply = call("GetGroupProperties", g_variant_new("(@ai^as)", ids(many),
                                                                kAllNames));
    ASSERT_TRUE(reply);
    GVariant* list = g_variant_get_child_value(reply, 0);
    EXPECT_EQ(g_variant_n_children(list), DbusMenu::kMaxIdsPerCall);
    g_variant_unref(list);
    g_variant_unref(reply);

    const std::vector<gint32> unknown(1000000, 999999);
    reply = call("AboutToShowGroup", g_variant_new("(@ai)", ids(unknown)));
    ASSERT_TRUE(reply);
    GVariant* errors = g_variant_get_child_value(reply, 1);
    EXPECT_EQ(g_variant_n_children(errors), DbusMenu::kMaxIdsPerCall);
    g_variant_unref(errors);
    g_variant_unref(reply);

    // A property list longer than any host sends counts as "all".
    std::vector<const gchar*> names(100000, "x-nothing");
    names.push_back(nullptr);
    reply = call("GetLayout", g_variant_new("(ii^as)", 0, -1, names.data()));
    ASSERT_TRUE(reply);
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* first = g_variant_get_child_value(g_variant_get_child_value(layout, 2), 0);
    GVariant* node = g_variant_get_variant(first);
    GVariant* props = g_variant_get_child_value(node, 1);
    EXPECT_TRUE(g_variant_lookup(props, "label", "&s", nullptr));
    for (GVariant* v : {props, node, first, layout, reply}) g_variant_unref(v);
}

// A client flooding clicks gets a burst run, then a few per second: 200,000 clicks in one
// EventGroup, or a thousand Event calls, are not as many actions (nor requests to a server).
TEST_F(DbusMenuTest, ClicksOfOneClientAreRateLimited) {
    const int open = idOf("Quellhof öffnen");
    ASSERT_GT(open, 0);
    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    for (int i = 0; i < 200000; ++i)
        g_variant_builder_add(&events, "(isvu)", open, "clicked", g_variant_new_int32(0), 0u);
    GVariant* reply = call("EventGroup", g_variant_new("(a(isvu))", &events));
    ASSERT_TRUE(reply);
    g_variant_unref(reply);
    EXPECT_GE(clicks, 1);
    EXPECT_LE(clicks, static_cast<int>(DbusMenu::kClickBurst) + 1);

    const int before = clicks;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        GVariant* r = call("Event", g_variant_new("(isvu)", open, "clicked",
                                                  g_variant_new_int32(0), 0u));
        if (r) g_variant_unref(r);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(clicks - before, 1 + static_cast<int>(seconds * DbusMenu::kClicksPerSecond) + 1);
}

// Ids are found in the id map, not by walking the menu: an item answers while it stands
// in the menu or a submenu of it, and not once it, or the item holding its submenu, left.
TEST_F(DbusMenuTest, IdsAnswerOnlyWhileTheirItemStandsInTheMenu) {
    const int open = idOf("Quellhof öffnen"), kunde = idOf("Kunde A"), ziel = idOf("Ziel");
    ASSERT_GT(kunde, 0);
    auto known = [&](int id) {
        GVariant* reply = call("GetProperty", g_variant_new("(is)", id, "label"));
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    };
    EXPECT_TRUE(known(open));
    EXPECT_TRUE(known(kunde));
    EXPECT_TRUE(known(ziel));
    auto holder = menu->at(1);
    menu->remove(holder);  // the submenu goes with its holder
    settle();
    EXPECT_TRUE(known(open));
    EXPECT_FALSE(known(ziel));
    EXPECT_FALSE(known(kunde));
    menu->add(holder);  // back again: the same ids
    settle();
    EXPECT_TRUE(known(kunde));
    EXPECT_EQ(idOf("Kunde A"), kunde);
    menu->removeAt(0);
    settle();
    EXPECT_FALSE(known(open));
}

// A host's copy of the menu: per line (by id) each property as GVariant text.
using Copy = std::map<int, std::map<std::string, std::string>>;

void takeProperties(GVariant* dict, std::map<std::string, std::string>& into) {
    GVariantIter it;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&it, dict);
    while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
        gchar* text = g_variant_print(value, FALSE);
        into[key] = text;
        g_free(text);
        g_variant_unref(value);
    }
}

void takeLayout(GVariant* node, Copy& copy, std::vector<int>& order) {
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
    order.push_back(id);
    takeProperties(props, copy[id]);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        takeLayout(child, copy, order);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(props);
    g_variant_unref(children);
}

// The toggle of every labelled line as a host shows it: "radio 1", "checkmark 0", "" for none.
std::map<std::string, std::string> toggles(const Copy& copy) {
    std::map<std::string, std::string> out;
    for (const auto& [id, props] : copy) {
        auto label = props.find("label");
        if (id == 0 || label == props.end()) continue;
        auto type = props.find("toggle-type"), state = props.find("toggle-state");
        const std::string& quoted = label->second;  // 'text' as GVariant prints it
        out[quoted.substr(1, quoted.size() - 2)] = type == props.end() ? std::string()
                             : type->second + " " + (state == props.end() ? "?" : state->second);
    }
    return out;
}

// Exclusive choices and check lines read the same however a host fetches them: all at
// once (GNOME, Qt), libdbusmenu-glib's way (a layout with a few properties, then every
// property of every line by group call, which is served from the values kept per line),
// or one by one; fresh, from the kept values, after other lines changed, after the
// choice moved and after a line was replaced. A change goes out as the changed
// properties alone, and a line's toggle is never taken back.
TEST_F(DbusMenuTest, ToggleLinesReadTheSameWhicheverWayAHostFetchesThem) {
    auto radio = [this](const std::string& title, bool on) {
        auto item = MenuItem::make(title, [this] { ++clicks; });
        item->setRadio(true);
        item->setChecked(on);
        return item;
    };
    auto login = MenuItem::make("Beim Anmelden starten");
    login->setChecked(true);
    menu->add(login);
    sub->add(radio("Aus", false));
    sub->add(radio("An", true));
    settle();

    std::vector<std::string> updates;  // ItemsPropertiesUpdated as text
    const guint subscription = g_dbus_connection_signal_subscribe(
        client, nullptr, "com.canonical.dbusmenu", "ItemsPropertiesUpdated", kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer data) {
            gchar* text = g_variant_print(params, FALSE);
            static_cast<std::vector<std::string>*>(data)->push_back(text);
            g_free(text);
        },
        &updates, nullptr);

    auto layout = [&](const gchar* const* names, Copy& copy, std::vector<int>& order) {
        GVariant* reply = call("GetLayout", g_variant_new("(ii^as)", 0, -1, names));
        ASSERT_TRUE(reply);
        GVariant* root = g_variant_get_child_value(reply, 1);
        takeLayout(root, copy, order);
        g_variant_unref(root);
        g_variant_unref(reply);
    };
    auto allAtOnce = [&] {
        Copy copy;
        std::vector<int> order;
        layout(kAllNames, copy, order);
        return copy;
    };
    auto likeLibdbusmenu = [&] {
        Copy copy;
        std::vector<int> order;
        layout(kLibdbusmenuLayoutNames, copy, order);
        GVariant* reply = call("GetGroupProperties", g_variant_new("(@ai^as)", ids(order), kAllNames));
        EXPECT_TRUE(reply);
        if (!reply) return copy;
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            gint32 id = 0;
            GVariant* props = nullptr;
            g_variant_get_child(list, i, "(i@a{sv})", &id, &props);
            takeProperties(props, copy[id]);
            g_variant_unref(props);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        return copy;
    };
    auto oneByOne = [&] {
        Copy copy = allAtOnce();
        for (auto& [id, props] : copy)
            for (const char* name : {"toggle-type", "toggle-state"}) {
                props.erase(name);
                if (GVariant* reply = call("GetProperty", g_variant_new("(is)", id, name))) {
                    GVariant* value = g_variant_get_child_value(reply, 0);
                    GVariant* inner = g_variant_get_variant(value);
                    gchar* text = g_variant_print(inner, FALSE);
                    props[name] = text;
                    g_free(text);
                    for (GVariant* v : {inner, value, reply}) g_variant_unref(v);
                }
            }
        return copy;
    };
    auto find = [](const std::shared_ptr<Menu>& in, const std::string& title) {
        for (const auto& item : in->items())
            if (item->title() == title) return item;
        return std::shared_ptr<MenuItem>();
    };

    const std::map<std::string, std::string> chosenOn = {
        {"Quellhof öffnen", ""}, {"Ziel", ""}, {"Kunde A", ""},
        {"Beim Anmelden starten", "'checkmark' 1"}, {"Aus", "'radio' 0"}, {"An", "'radio' 1"}};
    auto chosenOff = chosenOn;
    chosenOff["Aus"] = "'radio' 1";
    chosenOff["An"] = "'radio' 0";
    auto renamed = chosenOn;
    renamed.erase("Quellhof öffnen");
    renamed["Quellhof neu"] = "";
    auto added = renamed;
    added["Neu"] = "";
    auto movedAdded = added;
    movedAdded["Aus"] = "'radio' 1";
    movedAdded["An"] = "'radio' 0";
    struct Step {
        const char* name;
        std::function<void()> change;
        std::map<std::string, std::string> want;
        size_t updates;                // ItemsPropertiesUpdated it causes
        const char* sent = nullptr;    // part of that signal's text
    };
    const std::vector<Step> steps = {
        {"as published", [] {}, chosenOn, 0},
        {"read again from the kept values", [] {}, chosenOn, 0},
        {"another line changed", [&] { menu->at(0)->setTitle("Quellhof neu"); }, renamed, 1,
         "{'label': <'Quellhof neu'>}"},
        {"a line added above", [&] { menu->insert(MenuItem::make("Neu"), 0); }, added, 0},
        {"the choice moved",
         [&] {
             find(sub, "An")->setChecked(false);
             find(sub, "Aus")->setChecked(true);
         },
         movedAdded, 1, "{'toggle-state': <1>}"},
        {"the chosen line replaced by a new one of the same title",
         [&] {
             auto old = find(sub, "Aus");
             const int at = sub->indexOf(old);
             sub->remove(old);
             sub->insert(radio("Aus", true), at);
         },
         movedAdded, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        updates.clear();
        step.change();
        settle();
        // libdbusmenu-glib's way first: its layout call is the first read of new values.
        EXPECT_EQ(toggles(likeLibdbusmenu()), step.want);
        EXPECT_EQ(toggles(allAtOnce()), step.want);
        EXPECT_EQ(toggles(oneByOne()), step.want);
        ASSERT_EQ(updates.size(), step.updates) << (updates.empty() ? "" : updates.front());
        if (step.sent) {
            EXPECT_NE(updates.front().find(step.sent), std::string::npos) << updates.front();
            EXPECT_EQ(updates.front().find("toggle-type"), std::string::npos) << updates.front();
            EXPECT_NE(updates.front().find("[])"), std::string::npos) << "nothing removed: "
                                                                    << updates.front();
        }
    }
    g_dbus_connection_signal_unsubscribe(client, subscription);
}

}  // namespace
}  // namespace orda::desk
