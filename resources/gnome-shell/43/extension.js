/* Orda Viza: tells the tracking agent which program has the keyboard focus.
 * On the session bus as de.tannvolk.OrdaViza.Sicht, method Vorne: the focused window's
 * app id (Wayland) or WM class (Xwayland), "" when none. Window titles never leave the shell.
 * GNOME 43 and 44 load extensions as scripts; 45 and later as modules (../45). */
const { Gio } = imports.gi;

const NAME = 'de.tannvolk.OrdaViza.Sicht';
const PATH = '/de/tannvolk/OrdaViza/Sicht';
const IFACE = `<node><interface name="${NAME}">
  <method name="Vorne"><arg type="s" direction="out" name="programm"/></method>
</interface></node>`;

function programm() {
    const window = global.display.focus_window;
    if (!window)
        return '';
    const id = window.get_wm_class() || window.get_gtk_application_id() || '';
    return id.slice(0, 255);
}

class Sicht {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(IFACE, { Vorne: programm });
        this._object.export(Gio.DBus.session, PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        if (this._name)
            Gio.bus_unown_name(this._name);
        if (this._object)
            this._object.unexport();
        this._name = 0;
        this._object = null;
    }
}

function init() {
    return new Sicht();
}
