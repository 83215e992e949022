"""What a screen reader reads of the running demo over the AT-SPI bus, checked with pyatspi.

Run by tests/e2e/a11y.sh, which starts the bus, Xvfb and the demo, and passes the demo's window
id and position. Prints one PASS or FAIL line per check; exits non-zero if any failed.
usage: a11y_check.py <window-id> <window-x> <window-y>
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WAIT_SECONDS = 30
window, window_x, window_y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
passed = failed = 0
heard = []  # (type, source role, detail1, any_data) of every event listened to


def check(ok, what, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print(f"PASS: a11y: {what}")
    else:
        failed += 1
        print(f"FAIL: a11y: {what}" + (f" ({detail})" if detail else ""))
    sys.stdout.flush()


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(condition):
    """Polls generously: a loaded machine must not fail a check. Nothing here measures speed."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        pump()
        try:
            value = condition()
        except Exception:  # an object that went away while asked: ask again
            value = None
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def record(event):
    try:
        role = event.source.getRoleName()
    except Exception:
        role = "?"
    heard.append((event.type, role, event.detail1, str(event.any_data)))


for kind in ("focus:", "object:state-changed:focused", "object:text-changed",
             "object:text-caret-moved", "object:children-changed"):
    pyatspi.Registry.registerEventListener(record, kind)


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Project1":
            return app
    return None


app = wait_until(find_app)
check(app is not None, "the demo turns itself on when a screen reader starts, and is on the bus")
if app is None:
    sys.exit(1)
frame = wait_until(lambda: next((c for c in app if c.getRoleName() == "frame"), None))
check(frame is not None and frame.name == "Tessaly Demo", "the form is a frame named by its caption")

expected = [("label", "用户名："), ("label", "密 码："), ("push button", "确定"),
            ("push button", "取消"), ("entry", "用户名："), ("password text", "密 码：")]
children = list(frame)
seen = [(c.getRoleName(), c.name) for c in children]
check(seen == expected, "roles, names and order of the controls", str(seen))
user, password, ok_button = children[4], children[5], children[2]

labelled = [r for r in user.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
check(len(labelled) == 1 and labelled[0].getTarget(0).name == "用户名：",
      "the user-name box is labelled by its label")

# Extents against the window's position: the controls' rectangles in the demo's client area.
rectangles = {"frame": (frame, 0, 0, 228, 128), "user": (user, 74, 11, 131, 21),
              "password": (password, 74, 42, 131, 21), "ok": (ok_button, 24, 80, 75, 25)}
for name, (accessible, left, top, width, height) in rectangles.items():
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    got = (extents.x, extents.y, extents.width, extents.height)
    check(got == (window_x + left, window_y + top, width, height),
          f"the {name}'s screen extents match its rectangle", str(got))
    extents = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    check((extents.x, extents.y) == (left, top), f"the {name}'s window extents match", str(extents))

# Typing into the user-name box through the X server.
xdotool("mousemove", "--window", window, "100", "20", "click", "1")
check(wait_until(lambda: user.getState().contains(pyatspi.STATE_FOCUSED)),
      "a click focuses the user-name box")
xdotool("type", "--delay", "80", "Tom")
xdotool("key", "Left")
text = user.queryText()
check(wait_until(lambda: text.getText(0, -1) == "Tom" and text.caretOffset == 2),
      "the box's text and caret follow typed input", f"{text.getText(0, -1)!r} {text.caretOffset}")
check(wait_until(lambda: any(t.startswith("object:text-changed:insert") and d in ("Tom", "T", "o", "m")
                             for t, r, _, d in heard)),
      "typing is heard as text inserted", str(heard[:6]))

# Tab moves the focus to the password box, and a client hears it.
del heard[:]
xdotool("key", "Tab")
check(wait_until(lambda: any(t == "focus:" and r == "password text" for t, r, _, _ in heard)),
      "Tab is heard as the focus moving to the password box", str(heard[:6]))
xdotool("type", "--delay", "80", "secret")
ptext = password.queryText()
check(wait_until(lambda: ptext.characterCount == 6), "the password box counts what was typed")
check(ptext.getText(0, -1) == "******", "the password box gives masks, never its text",
      repr(ptext.getText(0, -1)))
typed = [d for t, r, _, d in heard if r == "password text" and t.startswith("object:text-changed")]
check(typed and all(set(d) == {"*"} for d in typed),
      "the password box's text events carry masks only", str(typed))

# The click action on 确定 opens the message box, which is read while its own loop runs.
action = ok_button.queryAction()
check(action.nActions == 1 and action.getName(0) == "click", "确定 offers a click action")
action.doAction(0)
alert = wait_until(lambda: next((c for c in app if c.getRoleName() == "alert"), None))
check(alert is not None, "the click action opens the message box, exposed as an alert")
if alert is not None:
    texts = [c.name for c in alert]
    check(any(t.startswith("用户：Tom") for t in texts), "the message box's text is read",
          str(texts))
    box_ok = next((c for c in alert if c.getRoleName() == "push button"), None)
    check(box_ok is not None, "the message box's button is exposed")
    if box_ok is not None:
        box_ok.queryAction().doAction(0)
        check(wait_until(lambda: not any(c.getRoleName() == "alert" for c in app)),
              "its click action closes the message box")

print(f"a11y: {passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
