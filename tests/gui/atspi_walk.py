#!/usr/bin/python3
# The window as a screen reader sees it over AT-SPI (see atspi.sh): walks
# the accessibility tree of print-dialog's window, drives the window with
# xdotool keys as a person would, and listens for the events a screen
# reader hears.  Prints one line per failed check and exits 1 when any
# failed; every wait has a time limit.
#
#   atspi_walk.py ready   the accessibility bus is up (started if need be)
#   atspi_walk.py check   the checks, on a running print-dialog --gui
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def pump(seconds=0.0):
    """Dispatches the events that came, for at least `seconds`."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(predicate, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump()
        try:
            value = predicate()
        except GLib.Error:
            value = None
        if value:
            return value
        time.sleep(0.05)
    return None


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True, timeout=20)
    pump(0.2)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True, timeout=20)
    pump(0.2)


def states(node):
    return {s.value_nick for s in node.get_state_set().get_states()}


def showing(node):
    return "showing" in states(node)


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def walk(node):
    yield node
    for child in children(node):
        if child is not None:
            yield from walk(child)


def text_of(node):
    if "Text" not in node.get_interfaces():
        return None
    return Atspi.Text.get_text(node, 0, -1)


def everything_readable(root):
    """Every name, description and text in the tree under root."""
    for node in walk(root):
        yield node.get_name() or ""
        yield node.get_description() or ""
        yield text_of(node) or ""


def application():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and app.get_name() == "print-dialog":
            return app
    return None


def window(app, title):
    for node in children(app):
        if node is not None and node.get_name() == title and showing(node):
            return node
    return None


def control(win, name, role=None, shown=True):
    for node in children(win):
        if node.get_name() == name and (role is None or node.get_role_name() == role) and (showing(node) == shown):
            return node
    return None


def focused(win):
    for node in walk(win):
        if "focused" in states(node) and node is not win:
            return node
    return None


events = []


def heard(event):
    try:
        source = event.source.get_name()
    except GLib.Error:
        source = None
    events.append((event.type, source, event.detail1, event.any_data))


def tab_to(win, name, limit=14):
    """Tab until the control `name` has the focus."""
    for _ in range(limit):
        node = focused(win)
        if node is not None and node.get_name() == name:
            return node
        key("Tab")
        wait_for(lambda: focused(win) is not node, 2)
    return None


def main():
    if sys.argv[1:] == ["ready"]:
        # Asking for the desktop starts the accessibility bus.
        Atspi.get_desktop(0)
        return 0

    app = wait_for(application, 30)
    if not check(app is not None, "print-dialog is not on the accessibility bus"):
        return 1
    dialog = wait_for(lambda: window(app, "Print"), 20)
    if not check(dialog is not None, "no Print dialog in the tree"):
        return 1
    check(dialog.get_role_name() == "dialog", "the Print window's role is " + dialog.get_role_name())

    listener = Atspi.EventListener.new(heard)
    for kind in ("object:state-changed:checked", "object:text-changed", "object:text-caret-moved",
                 "object:property-change:accessible-name", "object:state-changed:showing",
                 "object:state-changed:sensitive", "object:state-changed:focused", "focus:"):
        listener.register(kind)

    # ---- the pane as it opens: the accounting popup's item and items
    mode = control(dialog, "Accounting", "combo box")
    if check(mode is not None, "no combo box named Accounting"):
        check(text_of(mode) == "Off", "the accounting popup reads %r, not 'Off'" % text_of(mode))
        check([c.get_name() for c in children(mode)] == ["Off", "General Accounting"],
              "the accounting popup's items: %r" % [c.get_name() for c in children(mode)])
        check({"expandable", "collapsed"} <= states(mode), "the closed popup's states: %r" % states(mode))
        chosen = [c.get_name() for c in children(mode) if "checked" in states(c)]
        check(chosen == ["Off"], "the chosen item among the popup's children: %r" % chosen)
    # A hidden control is not showing and carries its own name.
    codes = control(dialog, "Codes to send", "combo box", shown=False)
    check(codes is not None, "the hidden codes popup is not named 'Codes to send'")
    check(not any(n.get_role_name() == "combo box" and n.get_name() == "Account ID" for n in children(dialog)),
          "a popup is named after the Account ID field's label")
    for node in children(dialog):
        if "visible" not in states(node):
            check(not showing(node), "%r is hidden but showing" % node.get_name())

    # ---- general accounting, from the keyboard
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Print$", "windowfocus", "--sync"],
                   check=True, timeout=20, stdout=subprocess.DEVNULL)
    events.clear()
    key("Tab", "Tab", "Tab", "Down")
    if check(wait_for(lambda: text_of(mode) == "General Accounting", 10), "Down did not choose general accounting"):
        check(any(t.startswith("object:text-changed:insert") and s == "Accounting" and d == "General Accounting"
                  for t, s, _, d in events) or
              any(t == "object:property-change:accessible-name" and s == "Accounting" for t, s, _, _ in events),
              "no change of the accounting popup was heard: %r" % events)
    ask = control(dialog, "Ask for codes when printing", "radio button")
    check(ask is not None and "checked" in states(ask), "'Ask for codes when printing' is not shown checked")
    check(any(t == "object:state-changed:showing" and s == "Ask for codes when printing" and d == 1
              for t, s, d, _ in events), "the radio button's appearance was not heard")

    # ---- Space on a focused check box
    box = tab_to(dialog, "Conceal user ID")
    if check(box is not None, "Tab never reached 'Conceal user ID'"):
        check("checked" in states(box), "'Conceal user ID' starts unchecked")
        events.clear()
        key("space")
        check(wait_for(lambda: any(t == "object:state-changed:checked" and s == "Conceal user ID" and d == 0
                                   for t, s, d, _ in events), 5),
              "no state-changed:checked from 'Conceal user ID' after Space: %r" % events)
        check("checked" not in states(box), "'Conceal user ID' still reads checked")

    # ---- the prompt: a dialog with its text; a plain and a concealed field
    tab_to(dialog, "Print")
    key("space")
    prompt = wait_for(lambda: window(app, "Accounting"), 15)
    if not check(prompt is not None, "no prompt in the tree after Print"):
        return 1
    check(prompt.get_role_name() == "dialog", "the prompt's role is " + prompt.get_role_name())
    check("Enter the accounting codes" in (prompt.get_description() or ""),
          "the prompt's description: %r" % prompt.get_description())
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Accounting$", "windowfocus",
                    "--sync"], check=True, timeout=20, stdout=subprocess.DEVNULL)
    events.clear()
    type_text("alice")
    user = wait_for(lambda: control(prompt, "User ID", "text"), 5)
    if check(user is not None, "no plain User ID field in the prompt"):
        check(wait_for(lambda: text_of(user) == "alice", 5), "the User ID field reads %r" % text_of(user))
        check(Atspi.Text.get_caret_offset(user) == 5, "the caret is at %d" % Atspi.Text.get_caret_offset(user))
        check("".join(d for t, s, _, d in events if t.startswith("object:text-changed:insert") and s == "User ID")
              == "alice", "the typed text was not heard as insertions: %r" % events)
        # An insertion through assistive technology goes through the code filter.
        Atspi.EditableText.insert_text(user, 5, "x,y", 3)
        check(wait_for(lambda: text_of(user) == "alicexy", 5),
              "an inserted 'x,y' made %r, not 'alicexy'" % text_of(user))
        Atspi.EditableText.delete_text(user, 5, 7)
        check(wait_for(lambda: text_of(user) == "alice", 5), "deleting made %r" % text_of(user))
    key("Tab")
    events.clear()
    type_text("4711")
    account = control(prompt, "Account ID", "password text")
    if check(account is not None, "the Account ID field is no password text"):
        check(text_of(account) == "", "the concealed field reads %r" % text_of(account))
    pump(0.5)
    readable = list(everything_readable(app))
    check(not any("4711" in text for text in readable), "the concealed code is readable in the tree")
    check(not any("4711" in str(d) for _, _, _, d in events), "an event carries the concealed code")

    # ---- Escape cancels the prompt: the alert is a dialog with its text
    key("Escape")
    def shown_alert():
        for node in children(app):
            if node is None or not showing(node) or node.get_name() == "Print":
                continue
            if node.get_role_name() == "alert" or (node.get_role_name() == "dialog" and
                                                  control(node, "User ID") is None):
                return node
        return None

    alert = wait_for(shown_alert, 15)
    if check(alert is not None, "no alert in the tree after the prompt's Cancel"):
        said = " ".join(list(everything_readable(alert)))
        check(len(said.strip()) > 0 and any(len(t) > 10 for t in everything_readable(alert)),
              "the alert says nothing: %r" % said)
        print("alert: role=%s name=%r description=%r" % (alert.get_role_name(), alert.get_name(),
                                                        alert.get_description()), file=sys.stderr)
    key("Return")
    wait_for(lambda: shown_alert() is None, 10)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Print$", "windowfocus", "--sync"],
                   check=True, timeout=20, stdout=subprocess.DEVNULL)

    # ---- the popup of panes: Copies & Pages from the keyboard, its
    # controls named and showing, the Accounting pane's hidden
    panes = control(dialog, "Settings", "combo box")
    if check(panes is not None, "no combo box named Settings (the popup of panes)"):
        names = [c.get_name() for c in children(panes)]
        check(names == ["Copies & Pages", "Layout", "Paper Handling", "Printer Features", "Accounting", "Summary"],
              "the popup of panes' items: %r" % names)
        if check(tab_to(dialog, "Settings") is not None, "Tab never reached the popup of panes"):
            key("Home")
            check(wait_for(lambda: text_of(panes) == "Copies & Pages", 10),
                  "Home did not choose Copies & Pages: %r" % text_of(panes))
            for name, role in (("Copies", "text"), ("Collated", "check box"), ("All", "radio button"),
                               ("Range", "radio button"), ("from", "text"), ("to", "text")):
                check(wait_for(lambda: control(dialog, name, role), 5) is not None,
                      "no showing %s named %r in Copies & Pages" % (role, name))
            check(control(dialog, "Accounting", "combo box") is None, "the accounting popup shows on Copies & Pages")
            copies = tab_to(dialog, "Copies")
            if check(copies is not None, "Tab never reached the copies field"):
                check(text_of(copies) == "1", "the copies field reads %r" % text_of(copies))
            check(tab_to(dialog, "Settings") is not None, "Tab never came back to the popup of panes")
            key("Down")
            for name in ("Pages per Sheet", "Orientation", "Two-Sided"):
                check(wait_for(lambda: control(dialog, name, "combo box"), 5) is not None,
                      "no showing combo box named %r in Layout" % name)
            key("Down")
            check(wait_for(lambda: text_of(panes) == "Paper Handling", 10),
                  "Down did not choose Paper Handling: %r" % text_of(panes))
            for name, role in (("Paper Size", "combo box"), ("Pages to Print", "combo box"),
                               ("Reverse page order", "check box")):
                check(wait_for(lambda: control(dialog, name, role), 5) is not None,
                      "no showing %s named %r in Paper Handling" % (role, name))
            # The example printer has no paper sources: the popup is hidden, under its own name.
            check(control(dialog, "Paper Source", "combo box", shown=False) is not None,
                  "the hidden paper source popup is not named 'Paper Source'")
            check(control(dialog, "Pages per Sheet", "combo box") is None, "Layout's popups show on Paper Handling")
            key("End")
            check(wait_for(lambda: text_of(panes) == "Summary", 10), "End did not choose Summary: %r" % text_of(panes))

            def summary_text():
                for node in children(dialog):
                    name = node.get_name() or ""
                    if showing(node) and name.startswith("Copies & Pages: ") and "\nLayout: " in name:
                        return node
                return None
            check(wait_for(summary_text, 5) is not None, "no showing summary of the panes in Summary")

    # ---- Preview: a button in the tab order, named; Space brings the
    # preview up as a dialog with its pages named; Escape returns to the
    # dialog on the pane it showed
    preview = tab_to(dialog, "Preview")
    if check(preview is not None, "Tab never reached the Preview button"):
        check(preview.get_role_name() == "push button", "the Preview button's role is " + preview.get_role_name())
        check("sensitive" in states(preview), "the Preview button is disabled with a document")
        key("space")
        shown = wait_for(lambda: window(app, "Preview of three-pages.pdf"), 15)
        if check(shown is not None, "no preview window in the tree after Space on Preview"):
            check(shown.get_role_name() == "dialog", "the preview's role is " + shown.get_role_name())
            names = {node.get_name() for node in walk(shown)}
            check({"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"} <= names,
                  "the preview's pages are not named by their numbers: %r" % sorted(n for n in names if n))
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Preview of three-pages.pdf$",
                            "windowfocus", "--sync"], check=True, timeout=20, stdout=subprocess.DEVNULL)
            key("Escape")
            check(wait_for(lambda: window(app, "Preview of three-pages.pdf") is None, 10),
                  "Escape did not close the preview")
            check(text_of(panes) == "Summary", "after the preview the dialog shows %r" % text_of(panes))
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Print$", "windowfocus", "--sync"],
                       check=True, timeout=20, stdout=subprocess.DEVNULL)
    key("Escape")
    return 1 if failures else 0


sys.exit(main())
