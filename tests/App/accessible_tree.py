"""Reading a running program's windows through the accessibility tree (AT-SPI), shared by the
scripts that read it as a screen reader would."""
import time

import pyatspi


# Bounds are written for a quiet machine; the suite also runs with four times as many jobs as
# cores, where an answer through the accessibility bus can take that much longer. They only
# detect a hang: a condition that comes true ends the wait at once.
LOAD_ALLOWANCE = 4


def wait_for(condition, seconds):
    """`condition`'s value once it is true, or its last value after `seconds` (a hang bound)."""
    deadline = time.monotonic() + seconds * LOAD_ALLOWANCE
    while True:
        try:
            value = condition()
        except Exception:  # the tree changes under the reader; ask again
            value = None
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.1)


def application(pid):
    """The accessible application of process `pid`, or None while it is not on the bus."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def descendants(node, depth=0):
    """Every showing node below `node` (a window); list items and menu bars are read as one."""
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None or not showing(child):
            continue
        yield child
        if depth < 40 and child.getRole() not in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_BAR):
            yield from descendants(child, depth + 1)
