/* For the compositor tests only: the overview GNOME opens at start keeps new windows from
 * taking the focus; a user would leave it first, this leaves it for them. */
const Main = imports.ui.main;

class Test {
    enable() {
        if (Main.layoutManager._startingUp)
            this._id = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
    }

    disable() {
        if (this._id)
            Main.layoutManager.disconnect(this._id);
        this._id = 0;
    }
}

function init() {
    return new Test();
}
