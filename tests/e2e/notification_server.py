#!/usr/bin/python3
"""A desktop's notification server for the tests, on the bus that DBUS_SESSION_BUS_ADDRESS
names: owns org.freedesktop.Notifications, writes each Notify call's arguments to stdout as a
line of JSON, and prints "ready" once its name is owned."""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = 'org.freedesktop.Notifications'


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/org/freedesktop/Notifications')
        self.last = 0

    @dbus.service.method(NAME, in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        print(json.dumps({'app_name': str(app_name), 'replaces_id': int(replaces_id),
                          'app_icon': str(app_icon), 'summary': str(summary), 'body': str(body),
                          'actions': [str(a) for a in actions], 'expire_timeout': int(expire_timeout)}),
              flush=True)
        self.last += 1
        return self.last

    @dbus.service.method(NAME, out_signature='ssss')
    def GetServerInformation(self):
        return 'test', 'tests', '1', '1.2'


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    owned = dbus.service.BusName(NAME, bus, do_not_queue=True)
    Notifications(bus)
    print('ready', flush=True)
    GLib.MainLoop().run()
    del owned  # held while it runs


if __name__ == '__main__':
    sys.exit(main())
