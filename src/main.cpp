// Process entry: the Linux adapters, the ports made of them and the application that
// builds the logic's controllers from them. The only file that knows both sides.
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "app/app.h"
#include "platform/i18n.h"
#include "linux/autostart.h"
#include "linux/card_panel.h"
#include "linux/dbus_notifications.h"
#include "linux/gio_file_watch.h"
#include "linux/desktop_probes.h"
#include "linux/gio_processes.h"
#include "linux/global_shortcuts.h"
#include "linux/glib_scheduler.h"
#include "linux/gtk_alerts.h"
#include "linux/gtk_application.h"
#include "linux/gtk_setup_window.h"
#include "linux/gtk_chooser.h"
#include "linux/keyfile_preferences.h"
#include "linux/resources.h"
#include "linux/soup_http.h"
#include "linux/system.h"
#include "linux/workspace.h"

namespace {
// The autostart entry needs this program's own path; empty when it cannot be told.
std::string ownProgram() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The language of the texts follows LANGUAGE / LC_MESSAGES; gettext gets the list of
// catalogues to try from the preferred languages (English when none of them is German).
void setUpLanguage() {
    std::setlocale(LC_ALL, "");
    gtk_disable_setlocale();  // GTK would set it again and undo the C.UTF-8 below
    // Under the plain C locale gettext passes over LANGUAGE; C.UTF-8 differs in nothing else.
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (!messages || !std::strcmp(messages, "C") || !std::strcmp(messages, "POSIX"))
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    const auto languages = orda::desk::DesktopFacts::fromLocaleNames(g_get_language_names());
    g_setenv("LANGUAGE", orda::gettextSprachen(languages).c_str(), TRUE);
    bindtextdomain(GETTEXT_PACKAGE, orda::desk::localeDir().c_str());
    g_setenv("ORDAZ_LOCALEDIR", orda::desk::localeDir().c_str(), TRUE);  // the agent's log lines
    bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
    textdomain(GETTEXT_PACKAGE);
}
}  // namespace

int main(int argc, char** argv) {
    using namespace orda;
    setUpLanguage();
    desk::KeyFilePreferences prefs;
    desk::GtkApp app(prefs);
    desk::GlibScheduler scheduler;
    desk::SoupHttp http;
    desk::DbusNotifications notes;
    desk::GtkAlerts alerts([&app] { return app.mainGtkWindow(); });
    // The logic's timers wait while a modal alert runs its own loop.
    alerts.onModal([&scheduler](bool running) { running ? scheduler.hold() : scheduler.release(); });
    app.setAlerts(&alerts);
    desk::DesktopWorkspace workspace([&app] { return app.mainGtkWindow(); });
    desk::Syslog log;
    desk::DesktopFacts facts;
    desk::GioProcesses processes;
    desk::Autostart autostart(ownProgram());
    desk::GtkCardPanel cards;
    desk::DesktopProbes probes;
    desk::GtkSetupWindows setupWindows;
    // Through the scheduler: a look waits, like every timer, while a modal alert runs.
    desk::GioFileWatch fileWatch([&scheduler](std::function<void()> look) {
        scheduler.post(std::move(look));
    });
    desk::GtkChooser chooser([&app] { return app.mainGtkWindow(); }, alerts);
    desk::PortalShortcuts shortcuts;

    Ports ports{app, scheduler, http, prefs, notes, alerts, workspace, log, facts, processes,
                &autostart, &cards};
    ports.probes = &probes;
    ports.setupWindows = &setupWindows;
    ports.chooser = &chooser;
    ports.fileWatch = &fileWatch;
    ports.shortcuts = &shortcuts;
    // Declared last, destroyed first: the logic lets go of its windows and views while
    // the adapters that made them still exist.
    App logic(ports);
    app.setDelegate(&logic);
    const int status = app.run(argc, argv);
    app.setDelegate(nullptr);
    // Children started for a check (the agent's connect, pgrep) end now, and the agent's last
    // lines reach its log; quitting never waits long for either.
    processes.beenden(std::chrono::seconds(2));
    // A setup check still running in the background reads the logic's objects. One that is
    // still blocked after this is left behind whole: the process ends without destroying
    // what the check may read.
    if (!probes.abwarten(std::chrono::seconds(2))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
