#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/probes.h"

namespace orda::desk {

// The setup window's permission probes on a Linux desktop: window titles by session type,
// the accessibility bus for the "System Events" target, desktop files and running
// processes for the browsers, the notification server's presence, PackageKit for Python.
class DesktopProbes : public Probes {
public:
    Stand titel() const override;
    void titelFragen() override {}  // nothing to ask: the session type decides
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

    // Shared with each running work, which may end after this object.
    struct Laufend {
        std::mutex mutex;
        std::condition_variable leer;
        int zahl = 0;
    };

private:
    std::shared_ptr<Laufend> laufend_ = std::make_shared<Laufend>();
};

}  // namespace orda::desk
