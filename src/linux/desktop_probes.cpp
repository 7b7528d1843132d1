#include "linux/desktop_probes.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

#include "linux/glib_util.h"
#include "linux/resources.h"

namespace orda::desk {

namespace {

constexpr const char* kA11yBus = "org.a11y.Bus";
constexpr int kSichtSekunden = 15;          // the probe's own waits stay well below
constexpr gint64 kSichtGueltig = 30 * G_USEC_PER_SEC;
constexpr size_t kSichtAusgabe = 1 << 16;
constexpr const char* kBrowsers[] = {"firefox",        "google-chrome", "chromium",
                                     "brave-browser",  "microsoft-edge", "vivaldi-stable",
                                     "opera"};

bool istBrowser(const std::string& id) {
    for (const char* b : kBrowsers)
        if (id == b) return true;
    return false;
}

// One synchronous bus call with a short time-out; safe on a worker thread.
GVariant* busCall(const char* name, const char* path, const char* iface, const char* method,
                  GVariant* args, const char* replyType) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        if (args) g_variant_unref(g_variant_ref_sink(args));
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, iface, method, args,
                                                  G_VARIANT_TYPE(replyType),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
                                                  nullptr);
    g_object_unref(bus);
    return reply;
}

bool hatBesitzer(const char* name) {
    GVariant* reply = busCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                              "(b)");
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

bool aktivierbar(const char* name) {
    GVariant* reply = busCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "ListActivatableNames", nullptr, "(as)");
    if (!reply) return false;
    bool found = false;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* each = nullptr;
    while (g_variant_iter_loop(names, "&s", &each))
        if (std::strcmp(each, name) == 0) found = true;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return found;
}

struct Arbeit {
    std::function<void()> arbeit, fertig;
    std::shared_ptr<DesktopProbes::Laufend> laufend;
};

// Standard output of a program that ends within `sekunden` (else it is killed), or nullopt.
// Runs its own main context, so it belongs on a worker thread.
std::optional<std::string> ausgabe(const std::vector<std::string>& args, int sekunden) {
    std::vector<const gchar*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher, "PYTHONDONTWRITEBYTECODE", "1", TRUE);
    g_subprocess_launcher_setenv(launcher, "PYTHONIOENCODING", "utf-8", TRUE);
    GError* error = nullptr;
    GSubprocess* proc = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!proc) {
        g_message("agent probe: %s", error->message);
        g_error_free(error);
        return std::nullopt;
    }
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    struct Stand {
        bool fertig = false;
        GBytes* out = nullptr;
    } stand;
    g_subprocess_communicate_async(
        proc, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* st = static_cast<Stand*>(data);
            g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &st->out, nullptr,
                                            nullptr);
            st->fertig = true;
        },
        &stand);
    GSource* timer = g_timeout_source_new_seconds(static_cast<guint>(sekunden));
    g_source_set_callback(timer, [](gpointer p) -> gboolean {
        g_subprocess_force_exit(G_SUBPROCESS(p));  // its output then ends
        return G_SOURCE_REMOVE;
    }, proc, nullptr);
    g_source_attach(timer, context);
    while (!stand.fertig) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    const bool ok = g_subprocess_get_if_exited(proc) && g_subprocess_get_exit_status(proc) == 0;
    g_object_unref(proc);
    std::optional<std::string> text;
    if (stand.out) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(stand.out, &size));
        if (ok && size <= kSichtAusgabe) text = std::string(data, size);
        g_bytes_unref(stand.out);
    }
    return text;
}

// Runs the agent's probe (with "einrichten": sets up first) and keeps its answer.
Probes::Stand sichtLaufen(DesktopProbes::Sicht& sicht, bool einrichten) {
    std::optional<Probes::Stand> found;
    GChars python(g_find_program_in_path("python3"));
    const std::string script = resourcesDir() + "/agent/sicht";
    if (python && g_file_test((script + "/__main__.py").c_str(), G_FILE_TEST_IS_REGULAR)) {
        std::vector<std::string> args{python.get(), script};
        if (einrichten) args.push_back("einrichten");
        if (auto out = ausgabe(args, kSichtSekunden)) found = DesktopProbes::sichtStand(*out);
    }
    const Probes::Stand stand = found.value_or(DesktopProbes::sitzungsStand());
    std::lock_guard<std::mutex> lock(sicht.mutex);
    sicht.stand = stand;
    sicht.seit = g_get_monotonic_time();
    return stand;
}

}  // namespace

Probes::Stand DesktopProbes::sitzungsStand() {
    // Other programs' windows are readable on X11; on Wayland only the probe knows.
    const std::string type = text(g_getenv("XDG_SESSION_TYPE"));
    if (type == "x11") return Stand::ja;
    if (type == "wayland" || g_getenv("WAYLAND_DISPLAY")) return Stand::offen;
    return g_getenv("DISPLAY") ? Stand::ja : Stand::offen;
}

std::optional<Probes::Stand> DesktopProbes::sichtStand(const std::string& ausgabe) {
    const auto json = nlohmann::json::parse(ausgabe.substr(0, ausgabe.find('\n')), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto stand = json.find("stand");
    if (stand == json.end() || !stand->is_string()) return std::nullopt;
    const auto& s = stand->get_ref<const std::string&>();
    if (s == "ja") return Stand::ja;
    if (s == "offen") return Stand::offen;
    if (s == "anmeldung") return Stand::spaeter;
    if (s == "kein-weg") return Stand::unmoeglich;
    return std::nullopt;
}

Probes::Stand DesktopProbes::titel() const {
    if (std::this_thread::get_id() == haupt_) {
        std::lock_guard<std::mutex> lock(sicht_->mutex);
        return sicht_->stand.value_or(sitzungsStand());
    }
    {
        // A set-up asked for goes first; a recent answer is good enough otherwise.
        std::unique_lock<std::mutex> lock(sicht_->mutex);
        sicht_->frei.wait(lock, [this] { return sicht_->einrichten == 0; });
        if (sicht_->stand && g_get_monotonic_time() - sicht_->seit < kSichtGueltig)
            return *sicht_->stand;
    }
    std::lock_guard<std::mutex> lauf(sicht_->lauf);
    return sichtLaufen(*sicht_, false);
}

void DesktopProbes::titelFragen() {
    {
        std::lock_guard<std::mutex> lock(sicht_->mutex);
        ++sicht_->einrichten;
    }
    imHintergrund(
        [sicht = sicht_] {
            {
                std::lock_guard<std::mutex> lauf(sicht->lauf);
                sichtLaufen(*sicht, true);
            }
            {
                std::lock_guard<std::mutex> lock(sicht->mutex);
                --sicht->einrichten;
            }
            sicht->frei.notify_all();
        },
        [] {});
}

std::vector<std::string> DesktopProbes::prozessNamen(const std::string& id) {
    if (id == "firefox") return {"firefox", "firefox-esr", "firefox-bin"};
    if (id == "google-chrome") return {"chrome", "google-chrome"};
    if (id == "chromium") return {"chromium", "chromium-browse"};
    if (id == "brave-browser") return {"brave"};
    if (id == "microsoft-edge") return {"msedge"};
    if (id == "vivaldi-stable") return {"vivaldi-bin"};
    if (id == "opera") return {"opera"};
    return {};
}

bool DesktopProbes::laeuft(const std::string& id) const {
    if (id == kA11yBus) return hatBesitzer(kA11yBus);
    const auto names = prozessNamen(id);
    if (names.empty()) return false;
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (!proc) return false;
    bool found = false;
    const std::string uid = std::to_string(::getuid());
    while (const char* entry = g_dir_read_name(proc)) {
        if (!g_ascii_isdigit(entry[0])) continue;
        const std::string base = std::string("/proc/") + entry;
        std::ifstream comm(base + "/comm");
        std::string name;
        if (!std::getline(comm, name)) continue;
        bool match = false;
        for (const auto& n : names) match = match || n == name;
        if (!match) continue;
        // Only this user's processes: another user's browser is not the one in front.
        struct stat st {};
        if (::stat(base.c_str(), &st) == 0 && std::to_string(st.st_uid) == uid) {
            found = true;
            break;
        }
    }
    g_dir_close(proc);
    return found;
}

std::vector<std::string> DesktopProbes::desktopIds(const std::string& id) {
    if (id == "firefox")
        return {"firefox", "firefox-esr", "org.mozilla.firefox", "firefox_firefox"};
    if (id == "google-chrome") return {"google-chrome", "com.google.Chrome"};
    if (id == "chromium")
        return {"chromium", "chromium-browser", "org.chromium.Chromium", "chromium_chromium"};
    if (id == "brave-browser") return {"brave-browser", "com.brave.Browser"};
    if (id == "microsoft-edge") return {"microsoft-edge", "com.microsoft.Edge"};
    if (id == "vivaldi-stable") return {"vivaldi-stable", "com.vivaldi.Vivaldi"};
    if (id == "opera") return {"opera", "com.opera.Opera"};
    return {};
}

bool DesktopProbes::installiert(const std::string& id) const {
    if (id == kA11yBus)
        return g_file_test("/usr/libexec/at-spi-bus-launcher", G_FILE_TEST_IS_EXECUTABLE) ||
               hatBesitzer(kA11yBus) || aktivierbar(kA11yBus);
    for (const auto& each : desktopIds(id)) {
        const std::string file = each + ".desktop";
        if (GDesktopAppInfo* info = g_desktop_app_info_new(file.c_str())) {
            g_object_unref(info);
            return true;
        }
    }
    return false;
}

int DesktopProbes::automation(const std::string& id, bool fragen) {
    // No per-application consent on this desktop: running means allowed.
    if (id != kA11yBus && !istBrowser(id)) return -1;
    return laeuft(id) ? 0 : -600;
}

void DesktopProbes::systemEventsStarten(std::function<void()> fertig) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
            intoLogic("a11y bus", [&] { (*f)(); });
            return G_SOURCE_REMOVE;
        }, new std::function<void()>(std::move(fertig)), nullptr);
        return;
    }
    // Asking for the address starts the bus when it does not run yet.
    g_dbus_connection_call(
        bus, kA11yBus, "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
            if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result,
                                                                nullptr))
                g_variant_unref(reply);
            intoLogic("a11y bus", [&] { (*f)(); });
        },
        new std::function<void()>(std::move(fertig)));
    g_object_unref(bus);
}

std::vector<std::string> DesktopProbes::einstellungsBefehl(const std::string& desktop,
                                                           Seite seite) {
    auto has = [&](const char* name) { return desktop.find(name) != std::string::npos; };
    if (has("GNOME") || has("Unity") || has("Budgie")) {
        switch (seite) {
            case Seite::Bedienungshilfen: return {"gnome-control-center", "universal-access"};
            case Seite::Automation: return {"gnome-control-center", "applications"};
            case Seite::Mikrofon: return {"gnome-control-center", "sound"};
            case Seite::Mitteilungen: return {"gnome-control-center", "notifications"};
            case Seite::Anmeldeobjekte: return {"gnome-control-center", "applications"};
        }
    }
    if (has("KDE")) {
        switch (seite) {
            case Seite::Bedienungshilfen: return {"systemsettings", "kcm_access"};
            case Seite::Automation: return {"systemsettings", "kcm_componentchooser"};
            case Seite::Mikrofon: return {"systemsettings", "kcm_pulseaudio"};
            case Seite::Mitteilungen: return {"systemsettings", "kcm_notifications"};
            case Seite::Anmeldeobjekte: return {"systemsettings", "kcm_autostart"};
        }
    }
    if (has("XFCE")) return {"xfce4-settings-manager"};
    return {};
}

void DesktopProbes::einstellungen(Seite seite) {
    const auto command = einstellungsBefehl(text(g_getenv("XDG_CURRENT_DESKTOP")), seite);
    if (command.empty()) return;
    std::vector<const char*> argv;
    for (const auto& a : command) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // The program is looked up on PATH, its arguments go as a vector: no shell.
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, nullptr, &error)) {
        g_message("settings: %s", error->message);
        g_error_free(error);
    }
}

void DesktopProbes::mitteilungStatus(std::function<void(int)> fertig) {
    // Authorised while a notification server runs or the bus can start one (a daemon that
    // quit when idle, as MATE's does, comes back with the next note), as the sender counts
    // it; otherwise it can be asked for. On a worker: the bus calls wait for their replies.
    auto status = std::make_shared<int>(0);
    imHintergrund(
        [status] {
            constexpr const char* kName = "org.freedesktop.Notifications";
            *status = hatBesitzer(kName) || aktivierbar(kName) ? 2 : 0;
        },
        [status, fertig = std::move(fertig)] { fertig(*status); });
}

void DesktopProbes::mikrofonAnfragen(std::function<void(bool)> fertig) {
    imHintergrund([] {}, [fertig = std::move(fertig)] { fertig(true); });
}

void DesktopProbes::pythonInstallieren() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    const gchar* packages[] = {"python3", nullptr};
    // The session's PackageKit front end asks the user and installs; it may take minutes.
    g_dbus_connection_call(
        bus, "org.freedesktop.PackageKit", "/org/freedesktop/PackageKit",
        "org.freedesktop.PackageKit.Modify", "InstallPackageNames",
        g_variant_new("(u^ass)", 0u, packages, "hide-finished"), nullptr, G_DBUS_CALL_FLAGS_NONE,
        G_MAXINT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            if (GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error))
                g_variant_unref(reply);
            if (error) {
                g_message("PackageKit: %s", error->message);
                g_error_free(error);
            }
        },
        nullptr);
    g_object_unref(bus);
}

void DesktopProbes::imHintergrund(std::function<void()> arbeit, std::function<void()> fertig) {
    GTask* task = g_task_new(nullptr, nullptr,
                             [](GObject*, GAsyncResult* result, gpointer) {
                                 auto* a = static_cast<Arbeit*>(
                                     g_task_get_task_data(G_TASK(result)));
                                 intoLogic("background result", [&] { a->fertig(); });
                             },
                             nullptr);
    {
        std::lock_guard<std::mutex> lock(laufend_->mutex);
        ++laufend_->zahl;
    }
    g_task_set_task_data(task, new Arbeit{std::move(arbeit), std::move(fertig), laufend_},
                         [](gpointer data) { delete static_cast<Arbeit*>(data); });
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
        auto* a = static_cast<Arbeit*>(data);
        intoLogic("background work", [&] { a->arbeit(); });
        {
            std::lock_guard<std::mutex> lock(a->laufend->mutex);
            --a->laufend->zahl;
        }
        a->laufend->leer.notify_all();
        g_task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
}

bool DesktopProbes::abwarten(std::chrono::milliseconds hoechstens) {
    std::unique_lock<std::mutex> lock(laufend_->mutex);
    const auto leer = [this] { return laufend_->zahl == 0; };
    if (hoechstens == std::chrono::milliseconds::max()) {
        laufend_->leer.wait(lock, leer);
        return true;
    }
    return laufend_->leer.wait_for(lock, hoechstens, leer);
}

}  // namespace orda::desk
