#!/usr/bin/python3
"""The reader's window as a screen reader meets it over the accessibility bus.

Run by session.sh (which sets up the bus and the screen reader's flag) with the
reader to start (reader.cpp); with --late first (and session.sh's
--no-screen-reader), the screen reader starts only once a chapter is open. Uses pyatspi, the library the Orca screen reader
is built on: it reads the tree and the events the reader sends, and presses the
window's controls through their accessible actions, as a screen reader's user
does. Prints what a screen reader would be told on opening a chapter.
"""

import subprocess
import sys
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    print("SKIP: needs python3-pyatspi")
    sys.exit(77)

# The one limit for every wait on the reader or its web engine (see
# Reader::EngineTimeout in tests/reader.h): generous, ended early by the
# awaited state.
ENGINE_TIMEOUT = 20.0

CAPTIONS = [
    "Об авторе",
    "Краткая история",
    "Классификация съемки рельефа дна",
    "Способы выполнения съемки рельефа дна",
    "Масштабы съемки рельефа дна",
    "Подготовка к съемке рельефа дна",
    "Создание плановой и высотной основ съемки рельефа дна",
    "Выполнение съемки рельефа дна",
    "Измерение глубин",
    "Документирование во время выполнения съемки рельефа дна",
    "Обработка материалов съемки рельефа дна",
]
TABS = ["Оглавление", "Содержание"]

failures = []
focus_events = []  # (name, role) of every object the focus went to, in order
descriptions = []  # (name, role, description) of every object whose description changed, in order


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def on_focus(event):
    try:
        focus_events.append((event.source.name, event.source.getRoleName()))
    except Exception:  # the object may be gone already
        focus_events.append(("?", "?"))


def on_description(event):
    try:
        descriptions.append((event.source.name, event.source.getRoleName(), event.source.description))
    except Exception:  # the object may be gone already
        descriptions.append(("?", "?", "?"))


def pump(seconds=0.0):
    """Lets the bus deliver what is pending, for at least the given time."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_until(predicate, timeout=ENGINE_TIMEOUT):
    end = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = predicate()
        except Exception:  # the tree may change while it is read
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return value
        time.sleep(0.05)


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def find(node, role, name=None):
    for o in walk(node):
        if o.getRoleName() == role and (name is None or o.name == name):
            return o
    return None


def states(node):
    return node.getState()


def has(node, state):
    return node.getState().contains(state)


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return w > 0 and h > 0 and ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = names.index("Press")
    action.doAction(index)


def type_keys(*keys):
    """Presses keys as the user's keyboard does (through the accessibility
    registry, as a screen reader would), each given by its X keysym name;
    a key with "+" between names is pressed with the first ones held."""
    try:
        from Xlib import XK, display
        x = display.Display()
        code = lambda name: x.keysym_to_keycode(XK.string_to_keysym(name))
    except ImportError:  # the usual X keycodes (xkb's evdev rules)
        code = {"Control_L": 37, "Escape": 9, "f": 41, "s": 39, "l": 46, "o": 32, "w": 25}.get
    for key in keys:
        *held, last = key.split("+")
        for name in held:
            pyatspi.Registry.generateKeyboardEvent(code(name), None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(code(last), None, pyatspi.KEY_PRESSRELEASE)
        for name in reversed(held):
            pyatspi.Registry.generateKeyboardEvent(code(name), None, pyatspi.KEY_RELEASE)


def last_focus():
    return focus_events[-1] if focus_events else None


def set_flags(on):
    """Sets the bus's flags as a screen reader does when it starts (or quits)."""
    for flag in ("IsEnabled", "ScreenReaderEnabled"):
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", f"string:{flag}",
                        f"variant:boolean:{'true' if on else 'false'}"], check=True, stdout=subprocess.DEVNULL)


def main():
    late = sys.argv[1] == "--late"
    reader = sys.argv[-1]
    pyatspi.Registry.registerEventListener(on_focus, "focus:")
    pyatspi.Registry.registerEventListener(on_description, "object:property-change:accessible-description")
    proc = subprocess.Popen([reader], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        (run_late if late else run)(proc)
    finally:
        # Closing its input ends the reader as closing its window does.
        proc.stdin.close()
        try:
            status = proc.wait(timeout=ENGINE_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = proc.wait()
        check(status == 0, f"the reader ended cleanly (status {status})")
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)


def run(proc):
    site = proc.stdout.readline().strip()
    if not check(site.startswith("http://"), f"the reader started (site {site!r})"):
        return

    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_until(lambda: next((a for a in desktop if a is not None and a.get_process_id() == proc.pid), None))
    if not check(app is not None, "the reader is on the accessibility bus"):
        return

    # The window: one frame named after the program, showing.
    frames = [c for c in app if c is not None and c.getRoleName() == "frame" and has(c, pyatspi.STATE_SHOWING)]
    check([f.name for f in frames] == ["Talmeno"], f"one showing frame, named Talmeno: {[f.name for f in frames]}")
    if not frames:
        return
    frame = frames[0]
    window = extents(frame)

    # The headers: a page tab list of two page tabs, the first selected.
    tablist = find(frame, "page tab list")
    if not check(tablist is not None, "the headers are a page tab list"):
        return
    tabs = [c for c in tablist]
    check([t.getRoleName() for t in tabs] == ["page tab"] * 2 and [t.name for t in tabs] == TABS,
          f"two page tabs named after their captions: {[(t.getRoleName(), t.name) for t in tabs]}")

    def selected():
        return [t.name for t in tabs if has(t, pyatspi.STATE_SELECTED)]

    check(selected() == ["Оглавление"], f"at start the table of contents is the selected tab: {selected()}")
    panels = {p.name: p for p in walk(frame) if p.getRoleName() == "panel" and p.name in TABS}
    check(sorted(panels) == sorted(TABS), f"the tab contents are panels named after their tabs: {sorted(panels)}")

    # The table of contents: the eleven entries, in order, each pressable.
    toc = panels.get("Оглавление")
    buttons = [c for c in toc if c.getRoleName() == "push button"] if toc else []
    check([b.name for b in buttons] == CAPTIONS, "the eleven entries are push buttons with their captions, in order")
    check(all(has(b, pyatspi.STATE_SHOWING) and has(b, pyatspi.STATE_FOCUSABLE) for b in buttons),
          "every entry is showing and focusable")
    check(all("Press" in [b.queryAction().getName(i) for i in range(b.queryAction().nActions)] for b in buttons),
          "every entry has a Press action")
    # Nothing else takes the focus: no hidden scroll buttons of the headers.
    stray = [(o.getRoleName(), o.name) for o in walk(frame)
             if has(o, pyatspi.STATE_FOCUSABLE) and not (o.getRoleName() == "push button" and o.name in CAPTIONS)]
    check(stray == [], f"no other focusable objects in the window: {stray}")
    # Told as a focus event, or, when the window took the focus before Qt's
    # bridge was on the bus (a busy machine), found as a screen reader that
    # comes then finds it: in the entry's state.
    check(wait_until(lambda: last_focus() == (CAPTIONS[0], "push button") or has(buttons[0], pyatspi.STATE_FOCUSED)),
          f"the focus starts on the first entry: {last_focus()}, "
          f"focused: {[b.name for b in buttons if has(b, pyatspi.STATE_FOCUSED)]}")

    # Opening chapter 3 through its Press action, as a screen reader's user does.
    focus_events.clear()
    press(buttons[2])
    check(wait_until(lambda: selected() == ["Содержание"]), f"the chapter view is the selected tab: {selected()}")
    document = wait_until(lambda: find(panels["Содержание"], "document web", "Глава 3"))
    if not check(document is not None, "the chapter's page reaches the tree as a web document named by its title"):
        return
    heading = wait_until(lambda: find(document, "heading", "Глава 3"))
    check(heading is not None, "its heading is in the tree")
    text = wait_until(lambda: find(document, "label", "Текст главы 3."))
    check(text is not None, "its text is in the tree")
    check(wait_until(lambda: last_focus() == ("Глава 3", "document web")),
          f"the focus goes to the chapter's page: {last_focus()}")
    print("A screen reader is told, in order, that the focus went to:")
    for name, role in focus_events:
        print(f"      {role} {name!r}")
    check(has(document, pyatspi.STATE_FOCUSED), "the page holds the focus")

    # Positions: the page where the chapter view is, inside the window.
    view = extents(panels["Содержание"])
    check(wait_until(lambda: extents(document) == view),
          f"the page lies where the chapter view is: {extents(document)} vs {view}")
    if heading is not None:
        check(inside(extents(heading), view) and inside(extents(heading), window),
              f"the heading lies inside the view and the window: {extents(heading)} in {view}, {window}")

    # Back to the table of contents through its header's Press action: the
    # entry of the chapter opened is gone, the focus on the first entry left.
    focus_events.clear()
    press(tabs[0])
    check(wait_until(lambda: selected() == ["Оглавление"]), f"the table of contents is selected again: {selected()}")
    showing = [b.name for b in buttons if has(b, pyatspi.STATE_SHOWING)]
    check(showing == CAPTIONS[:2] + CAPTIONS[3:], "the entry of the opened chapter is gone")
    check(wait_until(lambda: last_focus() == (CAPTIONS[0], "push button")),
          f"the focus goes to the first entry: {last_focus()}")

    # The user moves to entry 5; after a visit to the chapter view the focus
    # comes back to it.
    buttons[4].queryComponent().grabFocus()
    check(wait_until(lambda: last_focus() == (CAPTIONS[4], "push button")), f"entry 5 takes the focus: {last_focus()}")
    press(tabs[1])
    check(wait_until(lambda: selected() == ["Содержание"] and last_focus() == ("Глава 3", "document web")),
          f"the header switches to the chapter view, focus on the page: {selected()}, {last_focus()}")
    press(tabs[0])
    check(wait_until(lambda: selected() == ["Оглавление"] and last_focus() == (CAPTIONS[4], "push button")),
          f"back on the table of contents the focus is on entry 5 again: {selected()}, {last_focus()}")

    # Chapter 4 arrives seconds after the slide (the site is slow): the focus
    # is on the view before its page is there, and goes to the page when it is.
    focus_events.clear()
    press(buttons[3])
    check(wait_until(lambda: last_focus() == ("Slow", "document web")),
          f"a page that arrives after the slide gets the focus when it arrives: {focus_events}")
    document = find(panels["Содержание"], "document web", "Slow")
    check(document is not None and find(document, "heading", "Slow") is not None, "its heading is in the tree")

    # Find in the page: Ctrl+F puts the focus on a named text field; the count
    # of matches for what is typed is told as the field's description, which
    # a screen reader reads out when it changes on the object with the focus.
    descriptions.clear()
    type_keys("Control_L+f")
    check(wait_until(lambda: last_focus() == ("Найти", "text")),
          f"Ctrl+F puts the focus on a text field named Найти: {last_focus()}")
    type_keys("s", "l", "o", "w")
    check(wait_until(lambda: ("Найти", "text", "1 из 1") in descriptions),
          f"the count of matches is told as it changes: {descriptions}")
    type_keys("Escape")
    check(wait_until(lambda: last_focus() == ("Slow", "document web")),
          f"Escape gives the focus back to the page: {last_focus()}")


def run_late(proc):
    """No assistive technology at first; a screen reader starts with a chapter open."""
    site = proc.stdout.readline().strip()
    if not check(site.startswith("http://"), f"the reader started (site {site!r})"):
        return
    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_until(lambda: next((a for a in desktop if a is not None and a.get_process_id() == proc.pid), None))
    if not check(app is not None, "the reader is on the accessibility bus, waiting for assistive technology"):
        return
    frame = wait_until(lambda: find(app, "frame", "Talmeno"))
    if not check(frame is not None, "its window is there"):
        return
    panels = {p.name: p for p in walk(frame) if p.getRoleName() == "panel" and p.name in TABS}
    toc = panels.get("Оглавление")
    buttons = [c for c in toc if c.getRoleName() == "push button"] if toc else []
    if not check([b.name for b in buttons] == CAPTIONS, "the eleven entries are there"):
        return
    # Chapter 3 opened by a press while nothing listens.
    press(buttons[2])
    tabs = [c for c in find(frame, "page tab list")]
    check(wait_until(lambda: has(tabs[1], pyatspi.STATE_SELECTED) and not has(toc, pyatspi.STATE_SHOWING)),
          "the chapter view has come to the front (the slide is over)")

    # The screen reader starts: the chapter's page reaches it, with the focus.
    set_flags(True)
    document = wait_until(lambda: find(panels["Содержание"], "document web", "Глава 3"))
    if not check(document is not None, "the open chapter reaches the screen reader started after it"):
        return
    check(wait_until(lambda: find(document, "heading", "Глава 3")) is not None, "its heading is in the tree")
    check(wait_until(lambda: find(document, "label", "Текст главы 3.")) is not None, "its text is in the tree")
    check(wait_until(lambda: has(document, pyatspi.STATE_FOCUSED)), "the page holds the focus")
    view = extents(panels["Содержание"])
    check(wait_until(lambda: extents(document) == view),
          f"the page lies where the chapter view is: {extents(document)} vs {view}")


if __name__ == "__main__":
    main()
