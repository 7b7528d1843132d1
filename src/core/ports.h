#pragma once
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/card_panel.h"
#include "platform/chooser.h"
#include "platform/file_watch.h"
#include "platform/global_shortcuts.h"
#include "platform/http.h"
#include "platform/login_item.h"
#include "platform/notifications.h"
#include "platform/preferences.h"
#include "platform/probes.h"
#include "platform/processes.h"
#include "platform/scheduler.h"
#include "platform/setup_window.h"
#include "platform/system.h"
#include "platform/workspace.h"

namespace orda {

// Everything the logic needs from the desktop, handed in once at construction.
struct Ports {
    Application& app;
    Scheduler& scheduler;
    Http& http;
    Preferences& prefs;
    Notifications& notes;
    Alerts& alerts;
    Workspace& workspace;
    SystemLog& log;
    SystemFacts& facts;
    Processes& processes;
    LoginItem* loginItem = nullptr;  // none where the desktop has no autostart
    CardPanel* cards = nullptr;      // none: cards keep their state but show nothing
    Probes* probes = nullptr;              // none: no setup window
    SetupWindows* setupWindows = nullptr;
    Chooser* chooser = nullptr;      // none: the fallback chooser shows nothing
    FileWatch* fileWatch = nullptr;  // none: files are looked for on a timer
    GlobalShortcuts* shortcuts = nullptr;  // none: no shortcut from outside the program
};

}  // namespace orda
