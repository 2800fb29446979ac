"""Reads Quillane's accessibility tree as a screen reader does and drives it with real keys.

Run by atspi.sh inside a private X server and session bus; argv[1] is the window id.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WINDOW = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def key(*keys):
    # XTEST input, as from a keyboard; the window has the focus.
    subprocess.run(["xdotool", "key", "--delay", "50", *keys], check=True)


def states(obj):
    return obj.getState()


def until(condition, seconds=5.0):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Quillane":
            return app
    return None


def descendants(obj):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name):
    for obj in descendants(root):
        if obj.getRole() == role and obj.name == name:
            return obj
    return None


def showing(obj):
    return states(obj).contains(pyatspi.STATE_SHOWING)


def events_during(kinds, action, seconds=1.5):
    """The (type, role, name, detail1) of the events of `kinds` while `action` runs."""
    seen = []

    def listener(event):
        try:
            seen.append((event.type, event.source.getRole(), event.source.name, event.detail1))
        except Exception:  # the source may be gone by now
            pass

    for kind in kinds:
        pyatspi.Registry.registerEventListener(listener, kind)

    def act():
        action()
        GLib.timeout_add(int(seconds * 1000), stop)
        return False

    def stop():
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add(300, act)
    pyatspi.Registry.start()
    for kind in kinds:
        pyatspi.Registry.deregisterEventListener(listener, kind)
    return seen


app = until(application, 15)
if app is None:
    print("FAIL: Quillane is not on the accessibility bus")
    sys.exit(1)
window = app.getChildAtIndex(0)
check(window.getRole() == pyatspi.ROLE_FRAME and window.name == "Quillane",
      f"main window is {window.getRoleName()} {window.name!r}")

# Every control of the main view: the panels are panels, and the controls are named.
frames = [o for o in descendants(window) if o.getRole() == pyatspi.ROLE_FRAME]
check(not frames, f"panels that still report the role frame: {[f.name for f in frames]}")
for role, name in [(pyatspi.ROLE_TOOL_BAR, "Notebooks"), (pyatspi.ROLE_LIST, "Notes"),
                   (pyatspi.ROLE_LIST, "Tag files"), (pyatspi.ROLE_TREE, "Tags"),
                   (pyatspi.ROLE_TEXT, "Note text"), (pyatspi.ROLE_TEXT, "New note name"),
                   (pyatspi.ROLE_PANEL, "File Browser ..."),
                   (pyatspi.ROLE_PANEL, "Filename : (none)")]:
    check(find(window, role, name) is not None, f"no {role} named {name!r}")
for obj in descendants(window):
    if showing(obj) and states(obj).contains(pyatspi.STATE_FOCUSABLE):
        check(obj.name != "", f"a focusable {obj.getRoleName()} has no name")

# Opening a note (Down from the first entry in the focused list) renames the header, and the screen
# reader is told.
notes = find(window, pyatspi.ROLE_LIST, "Notes")
editor = find(window, pyatspi.ROLE_TEXT, "Note text")
if notes is None or editor is None:
    sys.exit(1)  # the rest goes by these names
check(states(notes).contains(pyatspi.STATE_FOCUSED), "the note list does not have the focus")
seen = events_during(["object:property-change:accessible-name"], lambda: key("Down"))
check(find(window, pyatspi.ROLE_PANEL, "Filename : shopping") is not None,
      "the header does not name the open note")
check(any(name == "Filename : shopping" for _, _, name, _ in seen),
      f"no name change announced for the header: {seen}")

# The focus moves on to the editor: no list entry may still claim it.
key("Tab")
check(until(lambda: states(editor).contains(pyatspi.STATE_FOCUSED)), "Tab did not reach the editor")
entries = [notes.getChildAtIndex(i) for i in range(notes.childCount)]
stale = [e.name for e in entries if e is not None and states(e).contains(pyatspi.STATE_FOCUSED)]
check(not stale, f"list entries still focused after the focus left: {stale}")

# F10: the toolbar's keyboard mode is heard, and so is the way back.
focus_events = ["object:state-changed:focused"]
seen = events_during(focus_events, lambda: key("F10"))
check(any(role == pyatspi.ROLE_PUSH_BUTTON and detail for _, role, _, detail in seen),
      f"F10 announced no toolbar button: {seen}")
seen = events_during(focus_events, lambda: key("Escape"))
check(any(name == "Note text" and detail for _, _, name, detail in seen),
      f"leaving the toolbar announced no return to the editor: {seen}")

# The settings page: ten caption boxes with names of their own, fourteen swatches that are
# focusable buttons, and Space on one opens its chooser.
key("ctrl+alt+s")
swatch = until(lambda: (lambda s: s if s is not None and showing(s) else None)(
    find(window, pyatspi.ROLE_PUSH_BUTTON, "Toolbar colour")))
check(swatch is not None, "the settings page shows no 'Toolbar colour' button")
captions = {o.name for o in descendants(window)
            if o.getRole() == pyatspi.ROLE_TEXT and o.name.startswith("Caption of button")}
check(len(captions) == 10, f"caption boxes: {sorted(captions)}")
swatches = [o for o in descendants(window) if o.getRole() == pyatspi.ROLE_PUSH_BUTTON
            and (o.name.endswith(" colour") or o.name.endswith(" font"))
            and states(o).contains(pyatspi.STATE_FOCUSABLE)]
check(len(swatches) == 14, f"{len(swatches)} focusable swatches")
if swatch is not None:
    swatch.queryComponent().grabFocus()
    check(until(lambda: states(swatch).contains(pyatspi.STATE_FOCUSED)), "the swatch took no focus")
    key("space")
    dialog = until(lambda: next((c for c in (app.getChildAtIndex(i) for i in range(app.childCount))
                                 if c is not None and c.getRole() == pyatspi.ROLE_DIALOG), None))
    check(dialog is not None, "Space on the swatch opened no chooser")
    if dialog is not None:
        key("Escape")
        check(until(lambda: app.childCount == 1), "Escape did not close the chooser")

sys.exit(1 if failures else 0)
