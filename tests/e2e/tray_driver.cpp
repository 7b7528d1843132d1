// Runs the tray adapter alone, for test_tray.py: a fixed menu, steered by
// tab-separated commands on standard input; what the adapter calls back is
// printed one line each ("activate HOW", "willOpen", "didClose", "action LABEL";
// HOW is the click a raised window would use: "token T", "time N"; "Quellhof öffnen"
// prints "action Quellhof öffnen HOW" as it raises the window in the program).
//
//   tray_driver ICON_DIR [CLOSE_FALLBACK_MS [QUIET_FALLBACK_MS]]
//
// Commands (answered with "ok", or "error ..."):
//   title TEXT            the label beside the symbol
//   state NAME [LINE]     the symbol's state (notSetUp idle tracking paused question
//                         problem) and the tooltip's status line
//   rename LABEL TEXT     an item's title
//   columns LABEL L R     two-column title
//   check LABEL 0|1       check mark
//   enable LABEL 0|1
//   hide LABEL 0|1
//   tooltip LABEL [TEXT]
//   move LABEL INDEX      take out and insert again at INDEX of the top menu
//   remove LABEL
//   add INDEX LABEL...    new items (in one go) that print "action LABEL"
//   rebuild LABEL         on the next close, LABEL is replaced by a new item of that
//                         title, as a section rebuilt on close does
//   burst N               N title changes of the first line in one go
//   stagger LABEL MS [published]
//                         inserts LABEL at 0, waits MS without serving the bus, then
//                         inserts "LABEL 2" after what the bus asked meanwhile
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

#include <gio/gio.h>

#include "linux/status_notifier.h"
#include "linux/user_activation.h"
#include "driver_commands.h"

using orda::Menu;
using orda::MenuItem;

namespace {

std::shared_ptr<Menu> root;
std::string rebuildOnClose;
orda::desk::UserActivation activation;

using orda::test::say;

std::shared_ptr<MenuItem> actionItem(const std::string& title) {
    return MenuItem::make(title, [title] { say("action " + title); });
}

std::shared_ptr<MenuItem> findIn(const Menu& menu, const std::string& title) {
    for (const auto& item : menu.items()) {
        if (item->title() == title) return item;
        if (item->submenu())
            if (auto found = findIn(*item->submenu(), title)) return found;
    }
    return nullptr;
}

std::shared_ptr<Menu> fixture() {
    auto menu = std::make_shared<Menu>();
    menu->add(MenuItem::header("Erfassung"));
    auto status = MenuItem::make("Noch kein_Stand");
    status->setEnabled(false);
    menu->add(status);
    menu->add(MenuItem::separator());
    menu->add(MenuItem::make("Quellhof öffnen",
                             [] { say("action Quellhof öffnen " + activation.describe()); }));
    auto todo = actionItem("Angebot schreiben");
    todo->setColumns("Angebot schreiben", "0:25", true);
    menu->add(todo);
    auto login = MenuItem::make("Beim Anmelden starten");
    login->setChecked(true);
    login->setAction([weak = std::weak_ptr<MenuItem>(login)] {
        auto self = weak.lock();
        self->setChecked(!self->checked());
        say(std::string("action toggled ") + (self->checked() ? "1" : "0"));
    });
    menu->add(login);
    auto hidden = actionItem("Versteckt");
    hidden->setHidden(true);
    menu->add(hidden);
    auto modes = std::make_shared<Menu>();
    auto off = actionItem("Aus");
    off->setRadio(true);
    modes->add(off);
    auto on = actionItem("An");
    on->setRadio(true);
    on->setChecked(true);
    modes->add(on);
    auto mode = MenuItem::make("Modus");
    mode->setSubmenu(modes);
    menu->add(mode);
    menu->add(actionItem("Beenden"));
    return menu;
}

std::string run(orda::StatusItem& tray, const std::vector<std::string>& a) {
    auto need = [&](size_t n) { return a.size() >= n; };
    auto item = [&]() { return need(2) ? findIn(*root, a[1]) : nullptr; };
    const std::string& cmd = a[0];
    if (cmd == "title" && need(2)) {
        tray.setTitle(a[1]);
    } else if (cmd == "state" && need(2)) {
        using S = orda::StatusItem::State;
        static const std::map<std::string, S> states = {
            {"notSetUp", S::notSetUp}, {"idle", S::idle},         {"tracking", S::tracking},
            {"paused", S::paused},     {"question", S::question}, {"problem", S::problem}};
        auto it = states.find(a[1]);
        if (it == states.end()) return "error no such state";
        tray.setState(it->second, need(3) ? a[2] : "");
    } else if (cmd == "add" && need(3)) {
        const int at = std::stoi(a[1]);
        for (size_t i = 2; i < a.size(); ++i) root->insert(actionItem(a[i]), at + int(i) - 2);
    } else if (cmd == "stagger" && need(3)) {
        // A host's request that arrives meanwhile is served before the second insert and
        // before the menu publishes the burst. With "published", "LABEL 0" is inserted
        // and published first, so hosts fetch the layout during the wait.
        if (a.size() > 3 && a[3] == "published") {
            root->insert(actionItem(a[1] + " 0"), 0);
            while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        }
        root->insert(actionItem(a[1]), 0);
        g_usleep(gulong(std::stoi(a[2])) * 1000);
        auto* label = new std::string(a[1] + " 2");
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            +[](gpointer data) {
                std::unique_ptr<std::string> l(static_cast<std::string*>(data));
                root->insert(actionItem(*l), 1);
                return G_SOURCE_REMOVE;
            },
            label, nullptr);
    } else if (cmd == "rebuild" && need(2)) {
        rebuildOnClose = a[1];
    } else if (cmd == "burst" && need(2)) {
        for (int i = 0; i < std::stoi(a[1]); ++i) root->at(1)->setTitle("Stand " + std::to_string(i));
    } else if (auto it = item(); !it) {
        return "error no such command or item";
    } else if (cmd == "rename" && need(3)) {
        it->setTitle(a[2]);
    } else if (cmd == "columns" && need(4)) {
        it->setColumns(a[2], a[3], false);
    } else if (cmd == "check" && need(3)) {
        it->setChecked(a[2] == "1");
    } else if (cmd == "enable" && need(3)) {
        it->setEnabled(a[2] == "1");
    } else if (cmd == "hide" && need(3)) {
        it->setHidden(a[2] == "1");
    } else if (cmd == "tooltip") {
        it->setTooltip(need(3) ? a[2] : "");  // a trailing empty field is no field
    } else if (cmd == "move" && need(3)) {
        root->remove(it);
        root->insert(it, std::stoi(a[2]));
    } else if (cmd == "remove") {
        root->remove(it);
    } else {
        return "error bad arguments";
    }
    return "ok";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tray_driver ICON_DIR [CLOSE_FALLBACK_MS [QUIET_FALLBACK_MS]]\n";
        return 2;
    }
    orda::desk::TrayTimings timings;
    if (argc > 2) timings.closeFallback = std::chrono::milliseconds(std::stoi(argv[2]));
    if (argc > 3) timings.quietFallback = std::chrono::milliseconds(std::stoi(argv[3]));

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto tray = orda::desk::makeStatusNotifierItem(
        argv[1], [] { say("activate " + activation.describe()); }, &activation, timings);
    root = fixture();
    findIn(*root, "Beenden")->setAction([loop] {
        say("action Beenden");
        g_main_loop_quit(loop);
    });
    tray->setMenu(root);
    tray->setMenuObservers([] { say("willOpen"); }, [] {
        say("didClose");
        if (auto old = rebuildOnClose.empty() ? nullptr : findIn(*root, rebuildOnClose)) {
            const int at = root->indexOf(old);
            root->remove(old);
            root->insert(actionItem(rebuildOnClose), at);
        }
        rebuildOnClose.clear();
    });

    orda::test::runCommands(loop, [&tray](const std::vector<std::string>& args) {
        return run(*tray, args);
    });
    tray.reset();
    root.reset();
    g_main_loop_unref(loop);
    return 0;
}
