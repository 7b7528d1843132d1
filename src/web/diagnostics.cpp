/*
 * Writes a report and a picture of the main window into the configuration folder when a trigger
 * file asks for them. diagnoseWennGewuenscht() consumes the trigger and runs the reading script in
 * the page, and from its answer diagnoseBericht() builds the text. The snapshot is asked for only
 * after that report is written. Both steps answer through callbacks.
 */
#include <glib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "web/web_fenster.h"
#include "core/config.h"

namespace orda {

namespace {

// Has to work on status pages too, so D and view are looked up with typeof, which does not throw
// on an undeclared name. The errors come from the list that injectedScripts() sets up, the last 30
// of them.
const char* kLesen =
    "(function(){try{var a=document.activeElement;return JSON.stringify({adresse:location.href,"
    "titel:document.title,bereit:document.readyState,daten:(typeof D!=='undefined'&&!!D),"
    "ansicht:(typeof view!=='undefined'?view:null),fenster:[innerWidth,innerHeight],"
    "dialogOffen:!!document.querySelector('dialog[open]'),koerper:document.body?"
    "document.body.className:'',fokus:a?(a.tagName+'#'+a.id):'',text:(document.body?"
    "document.body.innerText:'').slice(0,600),fehler:(window.__ordaf||[]).slice(-30)})}"
    "catch(e){return 'Fehler beim Lesen: '+e.message}})()";

// Page contents end up in these files: readable by the user only.
void writePrivately(const std::string& path, const std::string& data) {
    g_file_set_contents_full(path.c_str(), data.data(), static_cast<gssize>(data.size()),
                             G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

std::string yesNo(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string WebFenster::diagnoseBericht(const ScriptResult& result) const {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(ports.scheduler.now().time_since_epoch());
    GDateTime* now = g_date_time_new_from_unix_utc(seconds.count());
    gchar* stamp = g_date_time_format(now, "%Y-%m-%d %H:%M:%S +0000");
    std::string report = std::string("Viza: ") + stamp;
    g_free(stamp);
    g_date_time_unref(now);

    const Size size = window ? window->frameSize() : Size{};
    const std::string shown = web ? web->currentUrl() : "";
    report += "\nFenster sichtbar: " + yesNo(window && window->isVisible());
    report += ", Hauptfenster: " + yesNo(window && window->isKey());
    report += ", Größe: " + std::to_string(std::llround(size.width)) + "x" +
              std::to_string(std::llround(size.height));
    report += ", lädt: " + yesNo(web && web->isLoading());
    report += ", Adresse: " + (shown.empty() ? std::string("keine") : shown);
    report += ", wartetAufServer: " + yesNo(wartetAufServer) + "\n";
    report += result.text ? *result.text : "kein Ergebnis: " + result.error;
    return report + "\n";
}

void WebFenster::diagnoseWennGewuenscht() {
    const std::string folder = ConfigFile::folder(ports.facts.homeDir());
    const std::string trigger = folder + "/foto-bitte";
    if (::access(trigger.c_str(), F_OK) != 0) return;
    // The trigger goes before any work, so one file gives one run. If it cannot be removed,
    // nothing is done, or the same request would come up again at the next call.
    if (::unlink(trigger.c_str()) != 0) return;
    if (!web) return;
    web->evaluate(kLesen, [this, folder](ScriptResult result) {
        writePrivately(folder + "/app-diagnose.txt", diagnoseBericht(result));
        // The page answers later, and the web view may be gone by then.
        if (!web) return;
        web->snapshotPng([folder](std::optional<std::string> png) {
            if (png) writePrivately(folder + "/app-fenster.png", *png);
        });
    });
}

}  // namespace orda
