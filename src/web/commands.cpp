/*
 * Builds the menu bar of the main window and carries out the commands behind it, such as zoom,
 * reload, printing and raising the window. buildMenu() fills the bar and keeps three items as
 * members, which historyChanged() and karteGeaendert() later switch on or off. Actions that need
 * the window or the page look for it when they run, not when the menu is built, and do nothing
 * without it. reload() also leads from a status page back into the loading sequence.
 */
#include <algorithm>

#include "web/web_fenster.h"
#include "platform/i18n.h"
#include "core/url.h"

namespace orda {

const char* const WebFenster::kZurKarte = N_("Zur Karte wechseln");

namespace {
MenuItemPtr item(const char* title, const char* key, std::function<void()> action) {
    return MenuItem::make(title, std::move(action), key);
}
}  // namespace

void WebFenster::buildMenu() {
    auto bar = std::make_shared<Menu>();
    auto menu = [&bar](const char* title, std::vector<MenuItemPtr> items) {
        auto m = std::make_shared<Menu>(title);
        for (auto& i : items) m->add(i);
        auto top = MenuItem::make(title);
        top->setSubmenu(m);
        bar->add(top);
    };
    auto sep = [] { return MenuItem::separator(); };
    // Gives back the action itself: the outer call fixes the command name, the inner function runs
    // on each click. The name is kept as a bare pointer, which holds because the callers pass
    // string literals.
    auto edit = [this](const char* command) {
        return [this, command] {
            if (web) web->editingCommand(command);
        };
    };

    std::vector<MenuItemPtr> appItems = {
        item(_("Über Orda Viza"), "", [this] { ports.app.showAbout(); }),
        sep(),
        item(_("Einstellungen …"), "<Control>comma", [this] { jump("go('einstellungen')"); }),
        item(_("Einrichtung …"), "", [this] { oben_.einrichtungZeigen(); }),
    };
    // A null entry means there is no hint mode to offer, and the menu then goes straight on to the
    // next separator.
    if (auto hinweis = oben_.hinweisEintrag()) appItems.push_back(hinweis);
    appItems.insert(appItems.end(),
                    {sep(), item(_("Orda Viza ausblenden"), "<Control>h", [this] {
                         if (window) window->hide();
                     }),
                     sep(), item(_("Orda Viza beenden"), "<Control>q", [this] { ports.app.terminate(); })});
    menu("Orda Viza", appItems);
    menu(_("Datei"), {item(_("Im Browser öffnen"), "<Control>b", [this] { openBrowser(); }),
                    item(_("Drucken …"), "<Control>p", [this] { printPage(); }), sep(),
                    item(_("Fenster schließen"), "<Control>w", [this] {
                        if (window) window->hide();
                    })});
    menu(_("Bearbeiten"),
         {item(_("Widerrufen"), "<Control>z", edit("Undo")),
          item(_("Wiederholen"), "<Control><Shift>z", edit("Redo")), sep(),
          item(_("Ausschneiden"), "<Control>x", edit("Cut")),
          item(_("Kopieren"), "<Control>c", edit("Copy")),
          item(_("Einsetzen"), "<Control>v", edit("Paste")),
          item(_("Einsetzen und Stil anpassen"), "<Control><Alt><Shift>v", edit("PasteAsPlainText")),
          item(_("Alles auswählen"), "<Control>a", edit("SelectAll")), sep(),
          item(_("Suchen …"), "<Control>f", [this] { jump("palette()"); })});
    backItem = item(_("Zurück"), "<Alt>Left", [this] {
        if (web) web->goBack();
    });
    forwardItem = item(_("Vorwärts"), "<Alt>Right", [this] {
        if (web) web->goForward();
    });
    menu(_("Ansicht"),
         {backItem, forwardItem, item(_("Neu laden"), "<Control>r", [this] { reload(); }),
          item(_("Neu laden ohne Zwischenspeicher"), "<Control><Alt>r",
               [this] {
                   if (web) web->reloadBypassingCache();
               }),
          sep(), item(_("Originalgröße"), "<Control>0", [this] { zoomReset(); }),
          item(_("Vergrößern"), "<Control>plus", [this] { zoomIn(); }),
          item(_("Verkleinern"), "<Control>minus", [this] { zoomOut(); }), sep(),
          item(_("Vollbild ein/aus"), "F11", [this] {
              if (window) window->toggleFullScreen();
          })});
    karteItem = item(_(kZurKarte), "<Control>2", [this] { oben_.karteFokussieren(); });
    menu(_("Fenster"), {item(_("Minimieren"), "<Control>m",
                          [this] {
                              if (window) window->minimize();
                          }),
                     item(_("Maximieren"), "",
                          [this] {
                              if (window) window->toggleMaximized();
                          }),
                     sep(), item("Orda Viza", "<Control>1", [this] { showWindow(); }),
                     // Ctrl+2 beside the window's Ctrl+1: the floating card, from the keyboard.
                     karteItem, item(_("Alle nach vorne bringen"), "", [this] { showWindow(); })});
    // The items are made without a look at page or card, so both states are set before the bar is
    // handed over.
    historyChanged();
    karteGeaendert();
    mainMenu = bar;
    ports.app.setMainMenu(bar);
}

void WebFenster::historyChanged() {
    if (backItem) backItem->setEnabled(web && web->canGoBack());
    if (forwardItem) forwardItem->setEnabled(web && web->canGoForward());
}

void WebFenster::karteGeaendert() {
    if (karteItem) karteItem->setEnabled(oben_.karteOffen());
}

void WebFenster::showWindow() {
    if (window) window->present();
}

// The window comes up even when there is no page to run the script in. The script is pasted into a
// try block as source: an error while it runs, such as a missing go() on a status page, is
// swallowed, but a syntax error would keep the whole text from running.
void WebFenster::jump(const std::string& script) {
    showWindow();
    if (web) web->evaluate("try{" + script + "}catch(e){}");
}

void WebFenster::setZoom(double zoom) {
    if (!web) return;
    // Keeps the factor between 0.8 and 2.0: zooming out at 0.8 asks for about 0.7 and stays at
    // 0.8. The factor stored is the one read back from the view, and oeffnen() applies it at the
    // next launch.
    web->setZoom(std::min(std::max(zoom, 0.8), 2.0));
    ports.prefs.setNumber("zoom", web->zoom());
}

void WebFenster::zoomIn() {
    if (web) setZoom(web->zoom() + 0.1);
}

void WebFenster::zoomOut() {
    if (web) setZoom(web->zoom() - 0.1);
}

void WebFenster::zoomReset() { setZoom(1.0); }

void WebFenster::reload() {
    if (!web) return;
    const std::string shown = web->currentUrl();
    // A status page has no host; it always starts the sequence again, also when the
    // address it complains about has none either.
    const auto host = urlHost(shown);
    // A plain reload is left for a page of the hub's own host while nothing waits. A page on a
    // foreign host therefore leads back to the configured address through start(), and tries at 0
    // gives the sequence its full number of attempts.
    if (shown.empty() || !host || host != hub.eigenerHost() || wartetAufServer) {
        // The user may have mended the file the status page named.
        hub.neuLesen();
        tries = 0;
        start();
        return;
    }
    web->reload();
}

void WebFenster::printPage() {
    if (web) web->print();
}

void WebFenster::openBrowser() {
    if (Url::parse(hub.konfig().url)) ports.workspace.openUrl(hub.konfig().url);
}

// The injected replacement for window.print posts the word 'print'; other messages are ignored.
void WebFenster::scriptMessage(const std::string& handler, const std::string& body) {
    if (body == "print") printPage();
}

}  // namespace orda
