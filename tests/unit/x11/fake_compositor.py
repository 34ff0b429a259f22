#!/usr/bin/python3
"""A stand-in for a desktop's shell on a private session bus, for the tests of the pointer that
the compositor pushes:

    fake_compositor.py kwin|shell [EXTENSION_STATE]

kwin: org.kde.KWin with /Scripting as KWin has it (loadScript, unloadScript, start), keeping
what it was asked in order. shell: org.gnome.Shell answering GetExtensionInfo with the given
state (none: not installed). Either way /Test lets the test push a position from the
compositor's own connection, read the calls, and end the compositor. Prints "ready" once its
name is owned."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PROGRAM = 'net.tarvell.Glimmerkin'


class Scripting(dbus.service.Object):
    def __init__(self, bus, calls):
        super().__init__(bus, '/Scripting')
        self.calls = calls
        self.loaded = {}

    @dbus.service.method('org.kde.kwin.Scripting', in_signature='ss', out_signature='i')
    def loadScript(self, path, name):
        self.calls.append(f'load {path} {name}')
        if name in self.loaded:
            return -1
        self.loaded[name] = path
        return len(self.calls)

    @dbus.service.method('org.kde.kwin.Scripting', in_signature='s', out_signature='b')
    def unloadScript(self, name):
        self.calls.append(f'unload {name}')
        return self.loaded.pop(name, None) is not None

    @dbus.service.method('org.kde.kwin.Scripting')
    def start(self):
        self.calls.append('start')


class Extensions(dbus.service.Object):
    def __init__(self, bus, state):
        super().__init__(bus, '/org/gnome/Shell')
        self.state = state

    @dbus.service.method('org.gnome.Shell.Extensions', in_signature='s', out_signature='a{sv}')
    def GetExtensionInfo(self, uuid):
        if self.state is None or uuid != 'glimmerkin@tarvell.net':
            return dbus.Dictionary({}, signature='sv')
        return dbus.Dictionary({'uuid': uuid, 'state': dbus.Double(self.state)}, signature='sv')


class Test(dbus.service.Object):
    def __init__(self, bus, calls, scripting, loop):
        super().__init__(bus, '/Test')
        self.bus, self.calls, self.scripting, self.loop = bus, calls, scripting, loop

    def _push(self, args):
        program = self.bus.get_object(PROGRAM, '/net/tarvell/Glimmerkin', introspect=False)
        try:
            program.Moved(*args, dbus_interface='net.tarvell.Glimmerkin.Pointer', timeout=2)
            return 'ok'
        except dbus.DBusException as e:
            return e.get_dbus_name()

    @dbus.service.method('net.tarvell.Test', in_signature='iiiiii', out_signature='s')
    def Push(self, x, y, left, top, width, height):
        return self._push([dbus.Int32(v) for v in (x, y, left, top, width, height)])

    @dbus.service.method('net.tarvell.Test', in_signature='dd', out_signature='s')
    def PushDoubles(self, x, y):
        return self._push([dbus.Double(x), dbus.Double(y)])

    @dbus.service.method('net.tarvell.Test', out_signature='as')
    def Calls(self):
        return self.calls

    @dbus.service.method('net.tarvell.Test', out_signature='as')
    def Loaded(self):
        return sorted(self.scripting.loaded) if self.scripting else []

    @dbus.service.method('net.tarvell.Test')
    def Quit(self):
        GLib.idle_add(self.loop.quit)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    calls = []
    scripting = None
    if sys.argv[1] == 'kwin':
        name = 'org.kde.KWin'
        scripting = Scripting(bus, calls)
    else:
        name = 'org.gnome.Shell'
        Extensions(bus, float(sys.argv[2]) if len(sys.argv) > 2 else None)
    test = Test(bus, calls, scripting, loop)
    owned = dbus.service.BusName(name, bus, do_not_queue=True)
    print('ready', flush=True)
    loop.run()
    del owned, test


if __name__ == '__main__':
    main()
