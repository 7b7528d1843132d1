// The setup window's outside input: the address typed (`ziel`), the server's health
// reply, its connect reply (the agent token) and what the agent's connect command prints.
// Input: address ---- health ---- connect ---- agent output (parts split by lines "----").
#include "fakes/harness.h"
#include "parts_fuzz.h"
#include "setup/einrichtung.h"

namespace {
constexpr const char* kConfig = R"({"url":"http://127.0.0.1:8800/app","user":"","password":""})";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orda;
    auto p = fuzz::parts(data, size, 4);
    (void)Einrichtung::ziel(p[0]);

    // A fresh delegate without app.json per input, with an interpreter and an agent script.
    test::Harness h;
    // The agent output's first byte: the language and the connect command's exit code.
    const unsigned wahl = fuzz::pick(p[3], 8);
    h.system.languages = {wahl % 2 ? "en_GB" : "de_DE"};
    h.system.resources = h.home.path() + "/res";
    test::writeFile(h.system.resources + "/agent/tracker.py", "# agent\n");
    const std::string interpreter = h.home.path() + "/bin/python3";
    test::writeFile(interpreter, "#!/bin/sh\n", 0755);
    h.agent().kandidaten = {interpreter};
    h.processes.env = {{"PATH", ""}};
    h.hub().laden();

    Einrichtung& e = h.app->einrichtung();
    e.zeigen();
    auto& w = *h.setupWindows.window;
    w.address = p[0];
    w.handlers.adresseFertig();
    const int health = fuzz::takeStatus(p[1]);
    h.http.answer("/health", health, p[1]);
    h.scheduler.runPosted();

    if (innen(h.hub()).cfgFehlt) h.configure(kConfig);
    innen(h.hub()).sitzung = "sitzung";
    const int code = static_cast<int>(wahl / 2) - 1;
    const std::string settings = h.agent().einstellungen();
    h.processes.answer = [&](const std::string& program, const std::vector<std::string>&) {
        if (program != interpreter) return RunResult{-1, "not found"};
        if (code == 0) test::writeFile(settings, "{}", 0600);
        return RunResult{code, p[3]};
    };
    e.zeigen();
    h.setupWindows.window->press("konto");
    const int connect = fuzz::takeStatus(p[2]);
    h.http.answer("agent/zeigen", connect, p[2]);
    h.scheduler.runPosted();
    return 0;
}
