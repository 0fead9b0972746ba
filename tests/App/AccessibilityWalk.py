#!/usr/bin/python3
"""Walks the main road of the running application by key presses only, reading it through
the accessibility tree (AT-SPI) as a screen reader would.

Arguments: the application's process id, the description of the input to choose.
Environment: DISPLAY and DBUS_SESSION_BUS_ADDRESS of the session the application runs in.
Prints one line per step; exits 0 when every step held and no control on the road was unnamed.
"""
import subprocess
import sys

import pyatspi

import accessible_tree
from accessible_tree import descendants, showing

PID = int(sys.argv[1])
INPUT = sys.argv[2]
CHANNEL = "Lobby Microphone"
KEYWORD = "evacuate"

# Roles a user operates; each needs a name a screen reader can say.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE,
    pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM,
}
MEANINGLESS = {pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_REDUNDANT_OBJECT}

failures = []
unnamed = {}


def wait_for(condition, seconds=15.0):
    return accessible_tree.wait_for(condition, seconds)


def application():
    return accessible_tree.application(PID)

def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True, timeout=10)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, timeout=20)


def windows():
    app = application()
    if app is None:
        return []
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def window(title):
    for w in windows():
        if w is not None and w.name == title and showing(w):
            return w
    return None


def active_window():
    for w in windows():
        if w is not None and w.getState().contains(pyatspi.STATE_ACTIVE):
            return w
    return None


def focused():
    w = active_window()
    if w is None:
        return None
    found = None
    for node in descendants(w):
        if not node.getState().contains(pyatspi.STATE_FOCUSED):
            continue
        # A view's current item says focused even when the view is not; it counts only
        # inside a focused view, and then in the view's place.
        if node.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM):
            if found is not None and node.parent == found:
                found = node
        elif found is None:
            found = node
    return found


def label_of(node):
    """What a screen reader says for the control: its name, or (a combo box on Linux names
    itself by its value) the label it is labelled by."""
    if node.getRole() == pyatspi.ROLE_COMBO_BOX:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for t in range(relation.getNTargets()):
                    target = relation.getTarget(t)
                    if target is not None and target.name:
                        return target.name
        return ""
    return node.name


def describe(node):
    return "%s '%s'" % (node.getRoleName(), label_of(node)) if node is not None else "nothing"


def survey(step):
    """Every control showing in the active window has a name and a meaningful role."""
    w = active_window()
    if w is None:
        fail("%s: no active window" % step)
        return
    for node in descendants(w):
        role = node.getRole()
        if role in CONTROLS and not label_of(node):
            path = []
            parent = node.parent
            while parent is not None and parent != w and len(path) < 4:
                if parent.name:
                    path.append(parent.name)
                parent = parent.parent
            unnamed.setdefault("%s '%s' in %s (%s)" % (node.getRoleName(), node.name, w.name, " < ".join(path)), step)
        if role in MEANINGLESS and node.getState().contains(pyatspi.STATE_FOCUSABLE):
            unnamed.setdefault("focusable %s '%s' in %s" % (node.getRoleName(), node.name, w.name), step)


def check_frame(step, title, keys):
    """Presses `keys`, which open the window titled `title`: it reads as a window (a frame, not
    a filler) and every control showing in it has a name."""
    key(keys)
    w = wait_for(lambda: active_window() if active_window() and active_window().name == title else None, 15)
    if w is None:
        fail("%s: %s opened no active window titled '%s'" % (step, keys, title))
        return None
    print("%s: %s '%s'" % (step, w.getRoleName(), w.name), flush=True)
    if w.getRole() != pyatspi.ROLE_FRAME:
        fail("%s: the window '%s' reads as %s, not frame" % (step, title, w.getRoleName()))
    survey(step)
    return w


def check_focus(step, role=None, name=None):
    node = wait_for(lambda: focused() if (role is None or (focused() and focused().getRole() == role)) and
                    (name is None or (focused() and label_of(focused()) == name)) else None, 10)
    actual = focused()
    print("%s: focus on %s" % (step, describe(actual)), flush=True)
    if node is None:
        fail("%s: focus is on %s, not %s '%s'" % (step, describe(actual),
                                                  str(role) if role else "any", name or ""))
        return None
    if not label_of(node) or node.getRole() in MEANINGLESS:
        fail("%s: the focused %s has no name or no meaningful role" % (step, describe(node)))
    return node


def tab_to(step, accept, presses=40, press="Tab"):
    """Presses Tab (or `press`) until the focused control satisfies `accept`."""
    for _ in range(presses):
        node = focused()
        if node is not None and accept(node):
            return check_focus(step, node.getRole(), label_of(node))
        before = describe(node)
        key(press)
        # One stop at a time, however slowly the machine answers.
        wait_for(lambda: describe(focused()) != before, 5)
    fail("%s: Tab never reached it (last focus %s)" % (step, describe(focused())))
    return None


def refocus(title):
    """Gives the named window the input focus back, as a window manager does when a window
    above it closes (this test runs without one)."""
    ids = subprocess.run(["xdotool", "search", "--all", "--pid", str(PID), "--name", "^%s$" % title],
                         capture_output=True, text=True, timeout=10).stdout.split()
    for wid in ids:
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], timeout=10)
    wait_for(lambda: active_window() is not None and active_window().name == title, 10)


def main():
    if not wait_for(lambda: window("Quorvel"), 40):
        fail("the main window is not in the accessibility tree")
        return
    refocus("Quorvel")
    survey("start")

    # New Channel by its shortcut: name, input, confirm.
    key("ctrl+n")
    if not wait_for(lambda: active_window() and active_window().name == "New Channel", 15):
        fail("Ctrl+N opened no New Channel window")
        return
    check_focus("new channel", pyatspi.ROLE_TEXT, "Channel Name")
    type_text(CHANNEL)
    survey("new channel")
    source = tab_to("input", lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX and label_of(n) == "Source")
    if source is None:
        return
    for _ in range(40):
        if source.name == INPUT:
            break
        before = source.name
        key("Down")
        if not wait_for(lambda: source.name != before, 5):
            break  # the last entry
    if source.name != INPUT:
        fail("the input '%s' could not be chosen by keyboard (it shows '%s')" % (INPUT, source.name))
        return
    survey("input chosen")
    key("Return")
    if not wait_for(lambda: window("New Channel") is None, 15):
        fail("Return did not confirm the New Channel window")
        return

    # The new channel is listed and selected in the sidebar.
    refocus(CHANNEL)
    main_window = window(CHANNEL)
    if main_window is None:
        fail("the main window is not titled after the new channel")
        return
    item = wait_for(lambda: next((n for n in descendants(main_window) if n.getRole() == pyatspi.ROLE_LIST_ITEM
                                  and n.name == CHANNEL), None), 10)
    if item is None:
        fail("the sidebar lists no item named '%s'" % CHANNEL)
    elif not item.getState().contains(pyatspi.STATE_SELECTED):
        fail("the new channel is not selected in the sidebar")
    sidebar = item.parent if item is not None else None
    print("sidebar: %s holds %s" % (describe(sidebar), describe(item)), flush=True)
    survey("channel added")

    # The transcript, then the keyword field, by Tab.
    tab_to("transcript", lambda n: n.name == "Transcript")
    field = tab_to("keyword field", lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "Enter New Keyword")
    if field is None:
        return
    type_text(KEYWORD)
    key("Return")
    added = wait_for(lambda: next((n for n in descendants(main_window) if KEYWORD in (n.name or "")), None), 10)
    print("keyword: %s" % describe(added), flush=True)
    if added is None:
        fail("the keyword '%s' does not show after Return" % KEYWORD)
    survey("keyword added")

    # Settings by its shortcut, then the Automation page and a new automation.
    if check_frame("settings", "Settings", "ctrl+comma") is None:
        return
    pages = tab_to("settings pages", lambda n: n.getRole() == pyatspi.ROLE_LIST_ITEM and n.parent.name == "Settings")
    if pages is None:
        return
    for _ in range(20):
        current = focused()
        if current is not None and current.getRole() == pyatspi.ROLE_LIST_ITEM and current.name == "Automation":
            break
        before = describe(current)
        key("Down")
        wait_for(lambda: describe(focused()) != before, 5)
    check_focus("automation page", pyatspi.ROLE_LIST_ITEM, "Automation")
    survey("automation page")
    add = tab_to("add automation", lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Add Automation")
    if add is None:
        return
    key("space")
    editor = wait_for(lambda: next((n for n in descendants(active_window()) if n.getRole() == pyatspi.ROLE_TEXT
                                    and n.name == "Name"), None), 15)
    if editor is None:
        fail("Add Automation opened no automation editor with a Name field")
    survey("automation editor")
    tab_to("automation name", lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "Name")

    # The other windows, by their shortcuts from Settings.
    check_frame("routing matrix", "Routing Matrix", "ctrl+alt+m")
    check_frame("activity log", "Activity Log", "ctrl+shift+l")


main()
for control, step in sorted(unnamed.items()):
    fail("unnamed on the road (%s): %s" % (step, control))
print("walk %s" % ("held" if not failures else "failed: %d problem(s)" % len(failures)), flush=True)
sys.exit(1 if failures else 0)
