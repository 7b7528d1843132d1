#pragma once
#include <functional>
#include <string>

namespace orda {

// The permission probes of the tracking agent's setup, in this desktop's terms, and the one
// worker the setup uses for blocking work.
class Probes {
public:
    // For window titles also: `spaeter` set up, the desktop loads it at the next login;
    // `unmoeglich` this desktop offers no way at all (nothing left to ask).
    enum class Stand { ja, nein, offen, spaeter, unmoeglich };
    // The desktop's settings pages the setup window may open.
    enum class Seite { Bedienungshilfen, Automation, Mikrofon, Mitteilungen, Anmeldeobjekte };

    virtual ~Probes() = default;
    // Window titles readable by the agent. Any thread; where finding out takes time, a call
    // on a worker thread finds out and one on the main context answers what was last found.
    virtual Stand titel() const = 0;
    virtual void titelFragen() = 0;
    // Status code for a target (0 allowed, -1743 refused, -1744 undecided, -600 not running,
    // -1 unknown target). With `fragen` it may block until answered. Any thread.
    virtual int automation(const std::string& id, bool fragen) = 0;
    virtual bool installiert(const std::string& id) const = 0;  // any thread
    virtual bool laeuft(const std::string& id) const = 0;       // any thread
    // Starts the target of the "Programme" permission if needed; `fertig` on the main context.
    virtual void systemEventsStarten(std::function<void()> fertig) = 0;
    virtual void einstellungen(Seite seite) = 0;
    // Notification authorisation (0 not determined, 1 denied, 2 authorised, 3 provisional,
    // 4 ephemeral), answered on the main context.
    virtual void mitteilungStatus(std::function<void(int)> fertig) = 0;
    // Microphone authorisation (0 not determined, 1 restricted, 2 denied, 3 authorised).
    virtual int mikrofon() const = 0;
    virtual void mikrofonAnfragen(std::function<void(bool)> fertig) = 0;
    // Asks the system to install a Python 3 interpreter; the result shows in later probes.
    virtual void pythonInstallieren() = 0;
    // Runs `arbeit` on a worker thread, then `fertig` on the main context. `arbeit` must only
    // touch what it captured.
    virtual void imHintergrund(std::function<void()> arbeit, std::function<void()> fertig) = 0;
};

}  // namespace orda
