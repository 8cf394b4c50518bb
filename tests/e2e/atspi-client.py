#!/usr/bin/python3
"""A client of the desktop's accessibility bus, as a screen reader is one: it finds a running
program by its process id and either prints the controls of its windows or presses one of them.

  atspi-client.py tree PID            prints every window's controls as JSON: a list of
                                      {window, name, role, states, description, actions}
  atspi-client.py press PID WINDOW NAME
                                      does the "press" action of the control named NAME in the
                                      window titled WINDOW; WINDOW * stands for any window (a
                                      context menu's has no title)
  atspi-client.py where PID WINDOW NAME
                                      prints the centre of that control on the screen, "X Y",
                                      for a click where a user would click

It finds the accessibility bus as every client does, through org.a11y.Bus on the session bus.
"""
import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    raise SystemExit(f"no program with process id {pid} on the accessibility bus")


def controls(node, window):
    for child in node:
        if child is None:
            continue
        yield window, child
        yield from controls(child, window)


def everything(app):
    for window in app:
        if window is not None:
            yield from controls(window, window.name)


def describe(window, node):
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions = []
    return {
        "window": window,
        "name": node.name,
        "role": node.getRoleName(),
        "states": sorted(pyatspi.stateToString(s) for s in node.getState().getStates()),
        "description": node.description,
        "actions": actions,
    }


def find(app, window, name):
    for in_window, node in everything(app):
        if (window == "*" or in_window == window) and node.name == name:
            yield node


def where(app, window, name):
    for node in find(app, window, name):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(box.x + box.width // 2, box.y + box.height // 2)
        return
    raise SystemExit(f"no control named {name} in {window}")


def press(app, window, name):
    for node in find(app, window, name):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i).lower() == "press":
                action.doAction(i)
                return
        raise SystemExit(f"{name} in {window} has no press action")
    raise SystemExit(f"no control named {name} in {window}")


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    app = application(pid)
    if command == "tree":
        json.dump([describe(w, n) for w, n in everything(app)], sys.stdout)
    elif command == "press":
        press(app, sys.argv[3], sys.argv[4])
    elif command == "where":
        where(app, sys.argv[3], sys.argv[4])
    else:
        raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    main()
