// The tray menu at scale: the real menu model, section update (Abschnitt::ersetzen) and
// dbusmenu server (DbusMenu) on a private bus, with a second connection as the tray host.
//
//   tray_bench N      prints one line of figures for N to-dos and N capture options
//
// Figures: the main thread's CPU time to take in a list of N new ids (the update and the
// publish that follows), the longest wait of a property read the host sends every 10 ms
// meanwhile (the main loop's stall), the same CPU for an unchanged list and the signals it
// caused, GetLayout and GetGroupProperties(all ids) (the main thread's CPU serving them /
// the time until the host has the answer), and the private
// memory the lines cost (before and after building the menu, divided by the lines).
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "linux/dbus_menu.h"
#include "menubar/abschnitt.h"

using orda::Menu;
using orda::MenuItem;

namespace {

const gchar* const kLabelOnly[] = {"label", nullptr};
const gchar* const kAllNames[] = {nullptr};  // none named: all properties

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double now() { return double(g_get_monotonic_time()) / 1e6; }

// Private_Clean + Private_Dirty of this process, in KiB.
long privateKiB() {
    malloc_trim(0);
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    long sum = 0;
    while (std::getline(in, line))
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
            sum += std::atol(line.c_str() + line.find(':') + 1);
    return sum;
}

void runPending() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// Serves the bus for `ms` milliseconds (the host's probes are answered meanwhile).
void serve(int ms) {
    bool done = false;
    g_timeout_add(static_cast<guint>(ms), +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

// A to-do line as the to-do section makes it, and a capture option line.
std::vector<std::shared_ptr<MenuItem>> section(long long first, int n, bool todos) {
    std::vector<std::shared_ptr<MenuItem>> items;
    items.push_back(MenuItem::header(todos ? "Heute" : "Woran arbeitest du?"));
    for (int i = 0; i < n; ++i) {
        const long long id = first + i;
        auto item = MenuItem::make("x");
        if (todos) {
            item->setColumns("To-do " + std::to_string(id) + " · Projekt", "0:25 / 1:00", false);
            item->setChecked(false);
            item->setTooltip("Klicken zum Starten");
        } else {
            item->setTitle("Option " + std::to_string(id));
        }
        item->setTag(id);
        std::weak_ptr<MenuItem> weak = item;
        item->setAction([weak] { (void)weak.lock(); });
        items.push_back(item);
    }
    items.push_back(MenuItem::separator());
    return items;
}

// The tray host: its own connection and thread, reading a property every 10 ms and
// counting the menu's signals.
struct Host {
    GDBusConnection* bus = nullptr;
    std::string target;
    std::atomic<bool> probing{false}, stop{false};
    std::atomic<double> longest{0};
    std::atomic<int> layoutUpdated{0}, propsUpdated{0};
    std::thread thread;

    Host(const char* address, std::string name) : target(std::move(name)) {
        bus = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_dbus_connection_signal_subscribe(
            bus, nullptr, "com.canonical.dbusmenu", nullptr, "/MenuBar", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                GVariant*, gpointer self) {
                auto* host = static_cast<Host*>(self);
                if (g_str_equal(signal, "LayoutUpdated")) ++host->layoutUpdated;
                else ++host->propsUpdated;
            },
            this, nullptr);
        thread = std::thread([this] {
            // Signals arrive on the context the subscription was made in (the main one);
            // the probes are plain synchronous calls from here.
            while (!stop) {
                if (probing) {
                    const double start = now();
                    GVariant* r = g_dbus_connection_call_sync(
                        bus, target.c_str(), "/MenuBar", "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", "com.canonical.dbusmenu", "Version"), nullptr,
                        G_DBUS_CALL_FLAGS_NONE, 600000, nullptr, nullptr);
                    if (r) g_variant_unref(r);
                    const double waited = now() - start;
                    if (waited > longest) longest = waited;
                }
                g_usleep(10000);
            }
        });
    }
    ~Host() {
        stop = true;
        thread.join();
        g_object_unref(bus);
    }
    // A method call from the host's side, answered while the main loop runs.
    double timed(const char* method, GVariant* args, GVariant** out = nullptr) {
        struct Wait {
            GVariant* reply = nullptr;
            bool done = false;
        } wait;
        const double start = now();
        g_dbus_connection_call(
            bus, target.c_str(), "/MenuBar", "com.canonical.dbusmenu", method, args, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 600000, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                w->done = true;
            },
            &wait);
        while (!wait.done) g_main_context_iteration(nullptr, TRUE);
        const double took = now() - start;
        if (out) *out = wait.reply;
        else if (wait.reply) g_variant_unref(wait.reply);
        return took;
    }
};

void collectIds(GVariant* node, std::vector<gint32>& ids) {
    gint32 id = 0;
    g_variant_get_child(node, 0, "i", &id);
    ids.push_back(id);
    GVariant* children = g_variant_get_child_value(node, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        collectIds(child, ids);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
}

// `gdbus call … GetLayout` as a separate process, served until it is done.
void outsideLayout(const char* address, const char* name) {
    gchar* env = g_strdup_printf("DBUS_SESSION_BUS_ADDRESS=%s", address);
    const gchar* argv[] = {"/usr/bin/env", env, "gdbus", "call", "--session", "--dest", name,
                           "--object-path", "/MenuBar", "--method",
                           "com.canonical.dbusmenu.GetLayout", "0", "@i -1", "@as []", nullptr};
    GPid pid = 0;
    bool done = false;
    if (g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
                      nullptr, nullptr, &pid, nullptr)) {
        g_child_watch_add(pid, +[](GPid, gint, gpointer flag) { *static_cast<bool*>(flag) = true; },
                          &done);
        while (!done) g_main_context_iteration(nullptr, TRUE);
    }
    g_free(env);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    GTestDBus* testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(testBus);
    GDBusConnection* ours = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);

    const long memStart = privateKiB();
    auto menu = std::make_shared<Menu>();
    auto status = MenuItem::make("Arbeit: Quellhof · seit 09:12");
    status->setEnabled(false);
    menu->add(status);
    menu->add(MenuItem::separator());
    menu->add(MenuItem::make("Quellhof öffnen", [] {}));
    menu->add(MenuItem::make("Beenden", [] {}));
    orda::desk::DbusMenu dbus("", std::chrono::seconds(60), std::chrono::seconds(10));
    dbus.setMenu(menu);
    dbus.exportOn(ours, "/MenuBar");
    Host host(g_test_dbus_get_bus_address(testBus), g_dbus_connection_get_unique_name(ours));

    std::vector<std::shared_ptr<MenuItem>> todos, options;
    auto apply = [&](long long first) {
        orda::Abschnitt::ersetzen(*menu, options, section(first, n, false), [] { return 0; });
        orda::Abschnitt::ersetzen(*menu, todos, section(first, n, true), [&] {
            const int line = menu->indexOf(status);
            return line >= 0 ? line + 2 : 1;
        });
        runPending();  // the publish
    };
    apply(1);
    // A host in another process reads the whole menu, as a panel does: what serving it
    // leaves behind counts, what decoding the reply costs a host does not.
    outsideLayout(g_test_dbus_get_bus_address(testBus), g_dbus_connection_get_unique_name(ours));
    const long memBuilt = privateKiB();

    // A list of N new ids (the next day's list), with the host probing meanwhile.
    runPending();
    host.probing = true;
    serve(100);
    host.longest = 0;
    double cpu = cpuSeconds();
    apply(1000000);
    const double cpuNew = cpuSeconds() - cpu;
    serve(100);
    host.probing = false;
    serve(30);
    const double stall = host.longest;

    // The same list again, as each poll brings it: nothing may change or go out.
    runPending();
    const int layoutsBefore = host.layoutUpdated, propsBefore = host.propsUpdated;
    cpu = cpuSeconds();
    apply(1000000);
    const double cpuSame = cpuSeconds() - cpu;
    serve(100);
    const int signalsSame =
        host.layoutUpdated - layoutsBefore + host.propsUpdated - propsBefore;

    GVariant* reply = nullptr;
    double cpuCall = cpuSeconds();
    const double getLayout = host.timed(
        "GetLayout", g_variant_new("(ii^as)", 0, -1, kAllNames), &reply);
    const double layoutCpu = cpuSeconds() - cpuCall;
    std::vector<gint32> ids;
    GVariant* layout = g_variant_get_child_value(reply, 1);
    collectIds(layout, ids);
    g_variant_unref(layout);
    g_variant_unref(reply);
    cpuCall = cpuSeconds();
    const double group = host.timed(
        "GetGroupProperties",
        g_variant_new("(@ai^as)",
                      g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(),
                                                sizeof(gint32)),
                      kAllNames));

    const double groupCpu = cpuSeconds() - cpuCall;
    const double lines = 2.0 * n;
    std::printf("%6d  %9.1f  %9.1f  %9.2f  %7d  %5.0f/%-5.0f  %5.0f/%-5.0f  %8.2f\n", n,
                cpuNew * 1000, stall * 1000, cpuSame * 1000, signalsSame, layoutCpu * 1000,
                getLayout * 1000, groupCpu * 1000, group * 1000,
                double(memBuilt - memStart) / lines);
    std::fflush(stdout);
    dbus.unexport();
    g_object_unref(ours);
    g_test_dbus_down(testBus);
    return 0;
}
