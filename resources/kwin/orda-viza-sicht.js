// Orda Viza: tells the tracking agent which program is active, through KWin's scripting.
// Each activation calls de.tannvolk.OrdaViza.Sicht.Vorne with the window's resource class
// (the app id of Wayland windows), URI-encoded; the agent reads these calls from the bus.
// Window captions are never read.
function melden(window) {
    var klasse = window ? String(window.resourceClass || "") : "";
    callDBus("de.tannvolk.OrdaViza.Sicht", "/de/tannvolk/OrdaViza/Sicht",
             "de.tannvolk.OrdaViza.Sicht", "Vorne", encodeURIComponent(klasse.slice(0, 255)));
}
// Plasma 6 names windows what Plasma 5 called clients.
if (workspace.windowActivated)
    workspace.windowActivated.connect(melden);
else
    workspace.clientActivated.connect(melden);
melden(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
