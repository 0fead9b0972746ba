#!/usr/bin/python3
"""Reads what the running application's windows show through the accessibility tree (AT-SPI),
as a screen reader would, while the test's machines come and go.

Arguments: the application's process id, then steps run in order:
  until=ROLE|NAME    reads the window until a control showing there has that role and name;
                     every control seen on the way is printed once as "seen: ROLE|NAME"
  described=NAME|TEXT reads the window until its list item NAME (a sidebar row) has the
                     description TEXT (what the row shows under its name); every description
                     seen on the way is printed once as "described: NAME|TEXT"
  configure=NAME     opens the menu of the sidebar row named NAME with a right click and picks
                     "Configure…"; the steps after it read the window that opens
  dump               prints every control showing in the window now as "shown: ROLE|NAME"
Environment: DISPLAY and DBUS_SESSION_BUS_ADDRESS of the session the application runs in.
Exits 0 when every step held.
"""
import subprocess
import sys

import pyatspi

import accessible_tree
from accessible_tree import descendants, showing

PID = int(sys.argv[1])
STEPS = sys.argv[2:]
seen = set()


def wait_for(condition, seconds=90.0):
    return accessible_tree.wait_for(condition, seconds)


def application():
    return accessible_tree.application(PID)

def windows():
    app = application()
    if app is None:
        return []
    found = [app.getChildAtIndex(i) for i in range(app.childCount)]
    return [w for w in found if w is not None and showing(w)]


def shown(window):
    """Every named control showing in `window`, as "ROLE|NAME"."""
    return ["%s|%s" % (n.getRoleName(), n.name) for n in descendants(window) if n.name]


def until(window, wanted):
    def read():
        texts = shown(window)
        for text in texts:
            if text not in seen:
                seen.add(text)
                print("seen: " + text, flush=True)
        return wanted in texts
    if not wait_for(read):
        print("FAIL: '%s' never showed" % wanted, flush=True)
        return False
    return True


def described(window, wanted):
    name = wanted.partition("|")[0]

    def read():
        texts = ["%s|%s" % (n.name, n.description) for n in descendants(window)
                 if n.getRole() == pyatspi.ROLE_LIST_ITEM and n.name == name]
        for text in texts:
            if text not in seen:
                seen.add(text)
                print("described: " + text, flush=True)
        return wanted in texts
    if not wait_for(read):
        print("FAIL: '%s' was never described as '%s'" % (name, wanted.partition("|")[2]), flush=True)
        return False
    return True


def x_windows():
    """The application's X windows that are mapped now."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(PID), "."],
                           capture_output=True, text=True, timeout=10)
    return set(found.stdout.split())


def configure(main, name):
    item = wait_for(lambda: next((n for n in descendants(main) if n.getRole() == pyatspi.ROLE_LIST_ITEM
                                  and n.name == name), None))
    if item is None:
        print("FAIL: the sidebar lists no row named '%s'" % name, flush=True)
        return None
    extents = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    before = x_windows()
    subprocess.run(["xdotool", "mousemove", "--sync", str(extents.x + extents.width // 2),
                    str(extents.y + extents.height // 2), "click", "3"], check=True, timeout=10)
    # A popup menu is no window of the application in the accessibility tree: it is seen as an
    # X window, and its entries are walked with the keys, "Open in New Window" first, then
    # "Configure…".
    if not wait_for(lambda: x_windows() - before, 15):
        print("FAIL: a right click on '%s' opened no menu" % name, flush=True)
        return None
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Down", "Down", "Return"], check=True, timeout=10)
    sheet = wait_for(lambda: next((w for w in windows() if w != main), None), 15)
    if sheet is None:
        print("FAIL: 'Configure\u2026' opened no window", flush=True)
    else:
        print("sheet: %s|%s" % (sheet.getRoleName(), sheet.name), flush=True)
    return sheet


def main():
    window = wait_for(lambda: next(iter(windows()), None))
    if window is None:
        print("FAIL: the application has no window in the accessibility tree", flush=True)
        return False
    main_window = window
    for step in STEPS:
        kind, _, value = step.partition("=")
        if kind == "until" and not until(window, value):
            return False
        if kind == "described" and not described(window, value):
            return False
        if kind == "configure":
            window = configure(main_window, value)
            if window is None:
                return False
        if kind == "dump":
            for text in shown(window):
                print("shown: " + text, flush=True)
    return True


held = main()
print("read %s" % ("held" if held else "failed"), flush=True)
sys.exit(0 if held else 1)
