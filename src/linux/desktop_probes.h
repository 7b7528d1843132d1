#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "platform/probes.h"

namespace orda::desk {

// The setup window's permission probes on a Linux desktop: window titles by what the agent
// sees in this session (its `python3 agent/sicht`), the accessibility bus for the "System
// Events" target, desktop files and running processes for the browsers, whether a
// notification server runs or the bus can start one, PackageKit for Python.
class DesktopProbes : public Probes {
public:
    // On a worker thread runs the agent's probe (at most every 30 s unless something was set
    // up since); on the main thread answers what it found last.
    Stand titel() const override;
    // Sets up what this desktop needs (GNOME: the extension), in the background.
    void titelFragen() override;
    int automation(const std::string& id, bool fragen) override;
    bool installiert(const std::string& id) const override;
    bool laeuft(const std::string& id) const override;
    void systemEventsStarten(std::function<void()> fertig) override;
    void einstellungen(Seite seite) override;
    void mitteilungStatus(std::function<void(int)> fertig) override;
    int mikrofon() const override { return 3; }  // no per-application consent outside sandboxes
    void mikrofonAnfragen(std::function<void(bool)> fertig) override;
    void pythonInstallieren() override;
    void imHintergrund(std::function<void()> arbeit, std::function<void()> fertig) override;
    // Blocks until every background work has returned, or at most `hoechstens`; true when
    // none runs any more. Work uses the logic's objects and the other adapters, so this comes
    // before those are destroyed; a work still running after it must be left behind whole
    // (the process ends without destroying anything).
    bool abwarten(std::chrono::milliseconds hoechstens = std::chrono::milliseconds::max());

    // Process names (as in /proc/PID/comm) a browser's desktop id runs as.
    static std::vector<std::string> prozessNamen(const std::string& id);
    // The settings program and its argument for a page on the given desktop; empty if unknown.
    static std::vector<std::string> einstellungsBefehl(const std::string& desktop, Seite seite);
    // The desktop ids a browser is installed as by distributions, Flatpak and Snap.
    static std::vector<std::string> desktopIds(const std::string& id);
    // The probe's answer (one JSON line) as a state; nullopt when it is not one.
    static std::optional<Stand> sichtStand(const std::string& ausgabe);
    // Before any probe answered: what the session type says.
    static Stand sitzungsStand();

    // Shared with each running work, which may end after this object.
    struct Laufend {
        std::mutex mutex;
        std::condition_variable leer;
        int zahl = 0;
    };

    // What the agent's probe found; shared with the work that runs it.
    struct Sicht {
        std::mutex lauf;  // one probe or set-up at a time
        std::mutex mutex;
        std::condition_variable frei;
        int einrichten = 0;  // set-ups asked for and not yet done
        std::optional<Stand> stand;
        gint64 seit = 0;  // monotonic time of that answer
    };

private:
    std::shared_ptr<Laufend> laufend_ = std::make_shared<Laufend>();
    std::shared_ptr<Sicht> sicht_ = std::make_shared<Sicht>();
    std::thread::id haupt_ = std::this_thread::get_id();
};

}  // namespace orda::desk
