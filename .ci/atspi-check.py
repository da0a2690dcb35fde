# SPDX-License-Identifier: GPL-3.0-or-later
# tonsend as a screen reader meets it, through AT-SPI (Debian's
# python3-pyatspi, so run by /usr/bin/python3): the main window's tree has
# no nameless focusable control and no status bar without text; then one
# call on the modem simulator, made through AT-SPI actions alone, must be
# told as it goes: each status text of the connection window announced (a
# notification shown anew), the status bar's panels changing with it, and
# the completion box an alert.
#   atspi-check.py BUILD_DIR WORK_DIR   (inside a session with the a11y bus)
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

build, work = sys.argv[1], sys.argv[2]
failures = []


def fail(message):
    failures.append(message)
    print("atspi: FAIL: " + message, flush=True)


def pump_until(condition, seconds):
    """Runs the event loop until condition() holds or the time is up."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    # Wakes the loop now and then to look again.
    source = GLib.timeout_add(50, lambda: True)
    try:
        while not condition():
            if time.monotonic() > deadline:
                return False
            context.iteration(True)
        return True
    finally:
        GLib.source_remove(source)


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def named(node):
    # A full-width space names nothing.
    return (node.name or "").strip(" \u3000")


def app_named(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def window_named(app, title):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == title:
            return window
    return None


def find(root, role, name=None):
    for node in descendants(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return
    fail("no Press action on %s" % node.name)


# The modem simulator on COM1, a store of this run's own, waits of a second:
# a status text shown for less than that may have changed again by the time
# its event is read here, and is then reported with the later text.
link = os.path.join(work, "ttyKelvaro")
config = os.path.join(work, "config")
os.makedirs(config, exist_ok=True)
with open(os.path.join(config, "Pirouna.conf"), "w", encoding="utf-8") as conf:
    conf.write("[PortDevice]\nCOM1=%s\n\n[PortNumber]\nValue=1\n\n[WaitTime]\n" % link)
    conf.write("".join("Value%d=1\n" % n for n in range(1, 6)))
records = os.path.join(work, "received.jsonl")
modem = subprocess.Popen([os.path.join(build, "bin", "modemsim"), "--link", link,
                          "--record", records], stdout=subprocess.DEVNULL)
env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
           XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(work, "data"))
tonsend = None
try:
    if not pump_until(lambda: os.path.exists(link), 10):
        raise SystemExit("atspi: modemsim made no device")
    tonsend = subprocess.Popen([os.path.join(build, "bin", "tonsend")], env=env)

    app = None

    def main_window_up():
        global app
        app = app_named("Kelvaro")
        return app is not None and window_named(app, "Kelvaro") is not None

    if not pump_until(main_window_up, 20):
        raise SystemExit("atspi: tonsend's main window never reached the accessibility bus")
    main = window_named(app, "Kelvaro")

    # The tree of the main window.
    focusable = 0
    for node in descendants(main):
        state = node.getState()
        if state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING):
            focusable += 1
            if not named(node):
                fail("a focusable %s without a name (%s)" % (node.getRoleName(), node.description))
    if focusable < 60:
        fail("only %d focusable controls in the main window" % focusable)
    bars = [n for n in descendants(main) if n.getRole() == pyatspi.ROLE_STATUS_BAR]
    if len(bars) != 1:
        fail("%d status bars in the main window" % len(bars))
    for bar in bars:
        panels = [text_of(bar.getChildAtIndex(i)) for i in range(bar.childCount)]
        print("atspi: main window's status bar: %s" % panels, flush=True)
        if len(panels) != 5 or not all(panels):
            fail("the main window's status bar has panels %s" % panels)
    print("atspi: %d focusable controls, all named" % focusable, flush=True)

    # One call, through AT-SPI actions alone.
    seen = []

    def listener(event):
        try:
            name = event.source.name
            role = event.source.getRole()
        except Exception:
            return
        seen.append((event.type, role, name, event.detail1))

    for kind in ("object:state-changed:showing", "object:property-change:accessible-name",
                 "object:state-changed:sensitive", "window:activate", "window:create"):
        pyatspi.Registry.registerEventListener(listener, kind)

    fields = [n for n in descendants(main) if n.getRole() in (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT)]
    destination = next((f for f in fields if f.name == "送信先電話番号"), None)
    message = next((f for f in fields if named(f).startswith("”")), None)
    if destination is None or message is None:
        raise SystemExit("atspi: the destination or the message field is not named: %s" % [(f.getRoleName(), f.name) for f in fields])
    destination.queryEditableText().setTextContents("0312345678")
    message.queryEditableText().setTextContents("ア")
    press(find(main, pyatspi.ROLE_PUSH_BUTTON, "送信(S)"))
    if not pump_until(lambda: window_named(app, "接続") is not None, 10):
        raise SystemExit("atspi: no connection window")
    connection = window_named(app, "接続")
    panels_before = [text_of(p) for p in find(connection, pyatspi.ROLE_STATUS_BAR)]
    press(find(connection, pyatspi.ROLE_PUSH_BUTTON, "ダイアル開始(S)"))

    def completion_box():
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None and window.getRole() == pyatspi.ROLE_ALERT:
                return window
        return None

    if not pump_until(lambda: completion_box() is not None, 40):
        raise SystemExit("atspi: the call never ended in a box")
    box = completion_box()
    print("atspi: the call ended with the alert %r" % box.name, flush=True)
    if box.name != "送信完了":
        fail("the call ended with %r" % box.name)
    announced = [name for (kind, role, name, detail) in seen
                 if kind == "object:state-changed:showing" and detail == 1
                 and role == pyatspi.ROLE_NOTIFICATION]
    print("atspi: announced %s" % announced, flush=True)
    for expected in ("モデムをテストしています(1回目)．．．",
                     "メッセージセンター 030-77-161 に接続しています．．．",
                     "送信先電話番号を設定しています．．．", "回線を切断しています．．．"):
        if expected not in announced:
            fail("not announced: " + expected)
    lit = [name for (kind, role, name, detail) in seen
           if kind == "object:state-changed:sensitive" and role == pyatspi.ROLE_LABEL and detail == 1]
    renamed = [name for (kind, role, name, detail) in seen
               if kind == "object:property-change:accessible-name" and role == pyatspi.ROLE_LABEL]
    print("atspi: panels lit %s, panel texts %s (from %s)" % (lit, sorted(set(renamed)), panels_before),
          flush=True)
    if "COM1" not in renamed or not {"ﾓﾃﾞﾑﾃｽﾄ", "接続中"} <= set(lit):
        fail("the connection window's status bar told no change")
    press(find(box, pyatspi.ROLE_PUSH_BUTTON))
    with open(records, encoding="utf-8") as lines:
        results = [json.loads(line)["result"] for line in lines if line.strip()]
    if results != ["complete"]:
        fail("the message centre received %s" % results)
finally:
    for process in (tonsend, modem):
        if process is not None and process.poll() is None:
            process.terminate()
            process.wait(10)

if failures:
    sys.exit("atspi: %d failures" % len(failures))
print("atspi: every check passed", flush=True)
