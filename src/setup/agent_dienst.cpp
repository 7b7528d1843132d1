#include "setup/agent_dienst.h"

#include <unistd.h>

#include <filesystem>
#include <utility>

namespace orda {

namespace {

bool vorhanden(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool ausfuehrbar(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

AgentDienst::AgentDienst(Processes& processes, Scheduler& scheduler, SystemLog& log,
                         const SystemFacts& facts)
    : gestartet(scheduler.now()),
      processes_(processes),
      scheduler_(scheduler),
      log_(log),
      facts_(facts) {}

AgentDienst::~AgentDienst() {
    if (neustart_) scheduler_.cancel(*neustart_);
}

std::string AgentDienst::ordner() const { return facts_.homeDir() + "/.orda-zeit"; }
std::string AgentDienst::einstellungen() const { return ordner() + "/config.json"; }
std::string AgentDienst::logDatei() const { return ordner() + "/agent.log"; }
std::string AgentDienst::fremdDatei() const {
    return facts_.homeDir() + "/.config/systemd/user/de.tannvolk.vada.service";
}

std::optional<std::string> AgentDienst::skript() const {
    const std::string dir = facts_.resourcesDir();
    if (dir.empty()) return std::nullopt;
    const std::string path = dir + "/agent/tracker.py";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

std::map<std::string, std::string> AgentDienst::umgebung() const {
    auto env = processes_.environment();
    env["ORDAZ_CONFIG"] = einstellungen();
    env["PYTHONDONTWRITEBYTECODE"] = "1";
    env["PYTHONUNBUFFERED"] = "1";
    env["PYTHONIOENCODING"] = "utf-8";
    return env;
}

RunResult AgentDienst::lauf(const std::string& programm, const std::vector<std::string>& argumente,
                            const std::optional<std::string>& eingabe,
                            const std::optional<std::map<std::string, std::string>>& umgebung)
    const {
    return processes_.run(programm, argumente, eingabe, umgebung);
}

std::optional<std::string> AgentDienst::python() const {
    for (const auto& path : kandidaten)
        if (ausfuehrbar(path)) return path;
    const auto env = processes_.environment();
    const auto found = env.find("PATH");
    if (found == env.end()) return std::nullopt;
    const std::string& search = found->second;
    size_t from = 0;
    while (from <= search.size()) {
        size_t to = search.find(':', from);
        if (to == std::string::npos) to = search.size();
        const std::string dir = search.substr(from, to - from);
        // Only absolute entries: a relative one would depend on the working folder.
        if (!dir.empty() && dir.front() == '/' && ausfuehrbar(dir + "/python3"))
            return dir + "/python3";
        from = to + 1;
    }
    return std::nullopt;
}

bool AgentDienst::fremder(std::optional<int> eigenePid) const {
    if (vorhanden(fremdDatei())) return true;
    const auto env = processes_.environment();
    if (auto probe = env.find("ORDAZ_PROBE"); probe != env.end() && probe->second == "1")
        return false;
    // The exit status does not count; a pgrep that cannot run gives no output.
    const auto found = lauf("/usr/bin/pgrep",
                            {"-U", std::to_string(processes_.userId()), "-f", "tracker\\.py run"});
    const std::string own = eigenePid ? std::to_string(*eigenePid) : std::string();
    const std::string& text = found.code < 0 ? std::string() : found.text;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        const std::string piece = text.substr(from, to - from);
        from = to + 1;
        if (piece.empty()) continue;
        if (!eigenePid || piece != own) return true;
    }
    return false;
}

AgentDienst::Lage AgentDienst::lage() const {
    Lage l;
    l.laeuft = eigenerLaeuft();
    if (prozess) l.eigenePid = prozess->pid();
    l.abgelehnt = abgelehnt_;
    return l;
}

AgentDienst::Stand AgentDienst::stand(const Lage& l) const {
    if (l.laeuft) return Stand::laeuft;
    if (fremder(l.eigenePid)) return Stand::fremd;
    if (!python()) return Stand::ohnePython;
    if (l.abgelehnt) return Stand::abgelehnt;
    return vorhanden(einstellungen()) ? Stand::aus : Stand::ohneZugang;
}

void AgentDienst::start() {
    if (beenden || eigenerLaeuft()) return;
    const auto script = skript();
    if (!script || stand() != Stand::aus) return;
    const auto interpreter = python();
    if (!interpreter) return;

    ProcessSpec spec;
    spec.program = *interpreter;
    spec.args = {*script, "run"};
    spec.environment = umgebung();
    spec.appendOutputTo = logDatei();  // created 0600 when missing, else only appended to
    auto result = processes_.spawn(spec);
    if (result.process) {
        std::weak_ptr<int> lebt = lebt_;
        result.process->setOnExit([this, lebt] {
            if (!lebt.lock()) return;  // the supervisor is gone (quit)
            scheduler_.post([this, lebt] {
                if (lebt.lock()) beendet();
            });
        });
        prozess = result.process;
        gestartet = scheduler_.now();
    } else {
        log_.log("Agent startet nicht: " + result.error);
    }
    if (geaendert) geaendert();
}

void AgentDienst::beendet() {
    const auto status = prozess ? prozess->exitStatus() : std::nullopt;
    prozess.reset();
    if (status == kZugangAbgelehnt && !beenden) {
        // Restarting would only be refused again, every few minutes, while nothing is
        // recorded: the user has to connect anew.
        abgelehnt_ = true;
        if (neustart_) scheduler_.cancel(*neustart_);
        neustart_.reset();
        if (geaendert) geaendert();
        if (zugangGeaendert) zugangGeaendert(true);
        return;
    }
    if (geaendert) geaendert();
    if (beenden) return;
    const double lief = std::chrono::duration<double>(scheduler_.now() - gestartet).count();
    pause = lief > 600 ? 10.0 : std::min(pause * 2, 300.0);
    std::weak_ptr<int> lebt = lebt_;
    if (neustart_) scheduler_.cancel(*neustart_);
    neustart_ = scheduler_.after(pause, [this, lebt] {
        if (!lebt.lock()) return;
        neustart_.reset();
        start();
    });
}

void AgentDienst::neuVerbunden() {
    if (!std::exchange(abgelehnt_, false)) return;
    pause = 10.0;
    if (zugangGeaendert) zugangGeaendert(false);
}

void AgentDienst::stopp() {
    beenden = true;
    if (prozess) prozess->terminate();
}

}  // namespace orda
