#!/usr/bin/python3
"""What a program's windows report through the accessibility bus: every part
with its role, name, states, place on the screen and text.

    a11y.py PID [STRETCH]         prints the parts of the program PID as one JSON list
                                  (or, when it is not on the bus, why not)
    a11y.py --time PID COUNT      asks the program's windows COUNT times what
                                  they show now, each time with nothing cached,
                                  and prints the seconds of each answer (JSON)

It runs as a process of its own for every look, so nothing is cached between
two looks and a bus that stops answering costs one look, not the row."""
import json
import sys
import time
import warnings

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

STATES = {'showing': Atspi.StateType.SHOWING, 'visible': Atspi.StateType.VISIBLE,
          'focused': Atspi.StateType.FOCUSED, 'enabled': Atspi.StateType.ENABLED,
          'checked': Atspi.StateType.CHECKED, 'active': Atspi.StateType.ACTIVE}
MAX_PARTS = 4000


def children(node):
    """The children of `node` that are still there when asked: a part or a
    window that goes while it is read (a notice that times out, say) costs its
    own parts only, never the look."""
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
            yield index, child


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
    for _, child in children(node):
        describe(child, window, parts)


def parts_of(pid):
    parts = []
    application = application_of(pid)
    if application is None:
        raise SystemExit(not_on_the_bus(pid))
    for window_index, window in children(application):
        describe(window, window_index, parts)
    return parts


def not_on_the_bus(pid):
    """Why a look at `pid` ends: the programs the registry does list, so that a
    failure tells an empty bus from a program that left it."""
    listed = []
    for _, application in children(Atspi.get_desktop(0)):
        try:
            listed.append('%d %s' % (application.get_process_id(), application.get_name()))
        except gi.repository.GLib.Error as error:
            listed.append('? (%s)' % error.message)
    return 'no program %d on the accessibility bus; it lists %s' % (
        pid, ', '.join(listed) or 'none')


def application_of(pid):
    for _, application in children(Atspi.get_desktop(0)):
        try:
            if application.get_process_id() == pid:
                return application
        except gi.repository.GLib.Error:
            continue
    return None


def answer_times(pid, count):
    """The seconds of `count` questions to the program's windows: each asks
    every window its name and states afresh, a round trip to the program's
    interface thread."""
    application = application_of(pid)
    if application is None:
        raise SystemExit(not_on_the_bus(pid))
    times = []
    for _ in range(count):
        started = time.monotonic()
        application.clear_cache()
        for _, window in children(application):
            window.clear_cache()
            try:
                window.get_name()
                window.get_state_set()
            except gi.repository.GLib.Error:
                continue
        times.append(time.monotonic() - started)
        time.sleep(0.05)
    return times


def main():
    warnings.simplefilter('ignore', DeprecationWarning)
    Atspi.init()
    if sys.argv[1] == '--time':
        Atspi.set_timeout(4000, 15000)
        print(json.dumps(answer_times(int(sys.argv[2]), int(sys.argv[3]))))
        return 0
    # A loaded machine answers late: the caller passes how much to stretch the
    # bus's call limits.
    stretch = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    Atspi.set_timeout(int(4000 * stretch), int(15000 * stretch))
    print(json.dumps(parts_of(int(sys.argv[1]))))
    return 0


if __name__ == '__main__':
    sys.exit(main())
