// Orda Viza: tells the tracking agent which program is active, through KWin's scripting.
// Each activation calls de.tannvolk.OrdaViza.Sicht.Vorne on the session bus; the window's
// resource class (the app id of Wayland windows) travels in the object path, each UTF-16
// unit as four hex digits after "k", since the bus checks paths and lets no path carry
// anything else. The agent reads these calls from the bus. Window captions are never read.
function pfad(klasse) {
    var hex = "";
    for (var i = 0; i < klasse.length && i < 255; ++i)
        hex += ("000" + klasse.charCodeAt(i).toString(16)).slice(-4);
    return "/de/tannvolk/OrdaViza/Sicht/k" + hex;
}
function melden(window) {
    var klasse = window ? String(window.resourceClass || "") : "";
    callDBus("de.tannvolk.OrdaViza.Sicht", pfad(klasse), "de.tannvolk.OrdaViza.Sicht", "Vorne");
}
// Plasma 6 names windows what Plasma 5 called clients.
if (workspace.windowActivated)
    workspace.windowActivated.connect(melden);
else
    workspace.clientActivated.connect(melden);
melden(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
