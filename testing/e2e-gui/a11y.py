#!/usr/bin/python3
"""What a program's windows report through the accessibility bus: every part
with its role, name, states, place on the screen and text.

    a11y.py PID     prints the parts of the program PID as one JSON list

It runs as a process of its own for every look, so nothing is cached between
two looks and a bus that stops answering costs one look, not the row."""
import json
import sys
import warnings

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

STATES = {'showing': Atspi.StateType.SHOWING, 'visible': Atspi.StateType.VISIBLE,
          'focused': Atspi.StateType.FOCUSED, 'enabled': Atspi.StateType.ENABLED,
          'checked': Atspi.StateType.CHECKED, 'active': Atspi.StateType.ACTIVE}
MAX_PARTS = 4000


def describe(node, window, parts):
    if len(parts) >= MAX_PARTS:
        return
    try:
        role = node.get_role_name()
        name = node.get_name() or ''
        description = node.get_description() or ''
        state_set = node.get_state_set()
        states = [key for key, state in STATES.items() if state_set.contains(state)]
    except gi.repository.GLib.Error:
        return
    box = None
    component = node.get_component_iface()
    if component is not None:
        try:
            extents = component.get_extents(Atspi.CoordType.SCREEN)
            box = [extents.x, extents.y, extents.width, extents.height]
        except gi.repository.GLib.Error:
            box = None
    text = None
    text_iface = node.get_text_iface()
    if text_iface is not None:
        try:
            text = Atspi.Text.get_text(text_iface, 0, 4000)
        except gi.repository.GLib.Error:
            text = None
    parts.append({'window': window, 'role': role, 'name': name, 'description': description,
                  'states': states, 'box': box, 'text': text})
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except gi.repository.GLib.Error:
            continue
        if child is not None:
            describe(child, window, parts)


def parts_of(pid):
    desktop = Atspi.get_desktop(0)
    parts = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        try:
            if application is None or application.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        for window_index in range(application.get_child_count()):
            window = application.get_child_at_index(window_index)
            if window is not None:
                describe(window, window_index, parts)
    return parts


def main():
    warnings.simplefilter('ignore', DeprecationWarning)
    Atspi.init()
    # A loaded machine answers late: the caller passes how much to stretch the
    # bus's call limits.
    stretch = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    Atspi.set_timeout(int(4000 * stretch), int(15000 * stretch))
    print(json.dumps(parts_of(int(sys.argv[1]))))
    return 0


if __name__ == '__main__':
    sys.exit(main())
