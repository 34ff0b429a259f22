// GNOME Shell 43 and 44: the older form, with imports.
const {Gio, GLib, Meta} = imports.gi;
