# A notification server for tests: owns org.freedesktop.Notifications on
# the session bus of DBUS_SESSION_BUS_ADDRESS and appends one line per
# Notify call to LOG: "SUMMARY<TAB>BODY<TAB>MAPPED", MAPPED being 1 while
# the X window WINDOW (an id, when given) is still on the screen.  Writes
# "ready" to standard output once it owns the name.
#   /usr/bin/python3 notifier.py LOG [WINDOW_FILE]
import subprocess
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
</interface></node>"""

log = sys.argv[1]
window_file = sys.argv[2] if len(sys.argv) > 2 else None
count = 0


def mapped():
    if not window_file:
        return "-"
    try:
        with open(window_file) as f:
            window = f.read().strip()
    except OSError:
        return "-"
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "1" if "IsViewable" in info else "0"


def call(connection, sender, path, interface, method, params, invocation):
    global count
    if method == "Notify":
        count += 1
        with open(log, "a") as f:
            f.write("%s\t%s\t%s\n" % (params[3], params[4], mapped()))
        invocation.return_value(GLib.Variant("(u)", (count,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("test", "test", "1", "1.2")))


def acquired(connection, name):
    print("ready", flush=True)


def bus_acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE, bus_acquired,
                 acquired, lambda *a: sys.exit(1))
GLib.MainLoop().run()
