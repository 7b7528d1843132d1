// For the tests only: reads what the shell knows about its windows and answers over
// D-Bus (org.tannvolk.OrdaTest on the session bus).
const { Gio, GLib, Meta } = imports.gi;
const Main = imports.ui.main;

const IFACE = `
<node>
  <interface name="org.tannvolk.OrdaTest">
    <method name="Env"><arg type="s" direction="out" name="json"/></method>
    <method name="Windows"><arg type="s" direction="out" name="json"/></method>
    <method name="Activate"><arg type="s" direction="in" name="title"/></method>
  </interface>
</node>`;

class Probe {
    Env() {
        return JSON.stringify({
            DISPLAY: GLib.getenv('DISPLAY') || '',
            XAUTHORITY: GLib.getenv('XAUTHORITY') || '',
        });
    }

    // The user starts working in this window.
    Activate(title) {
        Main.overview.hide();
        for (const a of global.get_window_actors()) {
            if (a.meta_window.get_title() === title)
                a.meta_window.activate(global.get_current_time());
        }
    }

    Windows() {
        const display = global.display;
        const workspace = global.workspace_manager.get_active_workspace();
        const tabList = display.get_tab_list(Meta.TabList.NORMAL, workspace);
        const stacked = display.sort_windows_by_stacking(
            global.get_window_actors().map(a => a.meta_window));
        const work = workspace.get_work_area_for_monitor(display.get_primary_monitor());
        const rect = r => [r.x, r.y, r.width, r.height];
        return JSON.stringify({
            workArea: rect(work),
            focus: display.focus_window ? display.focus_window.get_title() : null,
            windows: stacked.map((w, i) => ({
                title: w.get_title(),
                frame: rect(w.get_frame_rect()),
                x11: w.get_client_type() === Meta.WindowClientType.X11,
                above: w.is_above(),
                focus: w.has_focus(),
                stack: i,
                tabList: tabList.includes(w),
                skipTaskbar: w.is_skip_taskbar(),
            })),
        });
    }
}

class Extension {
    enable() {
        this._dbus = Gio.DBusExportedObject.wrapJSObject(IFACE, new Probe());
        this._dbus.export(Gio.DBus.session, '/org/tannvolk/OrdaTest');
        // The session starts in the overview, where no window has the focus.
        if (Main.layoutManager._startingUp)
            this._started = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.tannvolk.OrdaTest',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        if (this._started)
            Main.layoutManager.disconnect(this._started);
        Gio.bus_unown_name(this._name);
        this._dbus.unexport();
        this._dbus = null;
    }
}

function init() {
    return new Extension();
}
