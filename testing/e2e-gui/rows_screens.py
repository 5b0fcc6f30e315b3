"""The rows of what a person sees and is told: a recipient chosen by a click
on its row that stays chosen through the file dialog, a send that says what
it lacks, the settings window where a person looks, a transfer's arc that
grows as bytes arrive, and a folder that cannot be opened. Every row checks
the screen against the service's record or the window system's."""
import os
import subprocess
import time

import checks
import flows
import harness
import rows
import rows_sending as sending
from harness import Failure

# Texts the client shows (its own constants, as a person reads them).
NO_FILES = 'Add the files to send first'
NOBODY = 'Choose who gets the files'
CHOOSE = 'Choose %s'
CHOSEN = 'Chosen'
NOT_CHOSEN = 'Not chosen'
SUMMARY_HINT = 'Click to add files, or drop them'
FILE_DIALOG = 'Choose files to send'
SETTINGS_TITLE = 'Tolvane settings'
SHARE = '%s, '
SHARE_DONE = '% done'
FOLDER_NOT_OPENED = 'could not be opened: no program here opens folders'


def toggle_of(look, person):
    found = look.find(name=CHOOSE % person.name)
    return found[0] if found else None


def wait_toggle(computer, person, state, what):
    return computer.wait_for(what, lambda look: [
        part for part in look.find(name=CHOOSE % person.name) if part['description'] == state])


def choose_by_row_row(run):
    """Ada opens the send view and presses Send before anything is in it: it
    says the files are missing; with a file dropped, Send says nobody is
    chosen. She types Bob's address and clicks his name (not the toggle): he
    is chosen; she adds a second file through the file dialog, and Bob is
    still chosen when it closes."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    alice = sending.person_with_account(scene, 'ada', 'Ada Lovelace')
    robert = sending.person_with_account(scene, 'bob', 'Bob Ståhl')
    tree = checks.make_tree(run.folder('source'), 1 << 16, run.row)
    sending.signed_in(ada, alice)
    sending.show_panel(ada)
    flows.click(ada, ada.wait_part('the panel\'s send button', name=flows.PANEL_SEND,
                                   role=flows.BUTTON_ROLES))
    ada.wait_part('the send view\'s drop area', name=sending.DROP_AREA)
    flows.click(ada, ada.wait_part('the send button', name=sending.SEND_BUTTON,
                                   role=flows.BUTTON_ROLES))
    ada.wait_part('the word that files are missing', contains=NO_FILES)
    ada.desktop.shot('ada-send-without-files')
    drop = sending.DropSource(run, ada.desktop, [tree[1]])
    area = ada.wait_part('the send view\'s drop area', name=sending.DROP_AREA)
    drop.drag_to(area.centre)
    sending.wait_summary(ada, [tree[1]])
    flows.click(ada, ada.wait_part('the send button', name=sending.SEND_BUTTON,
                                   role=flows.BUTTON_ROLES))
    ada.wait_part('the word that nobody is chosen', contains=NOBODY)
    ada.desktop.shot('ada-send-to-nobody')

    field = ada.wait_part('the recipient search', name=sending.SEARCH_FIELD,
                          role=flows.FIELD_ROLES)
    flows.click(ada, field)
    ada.desktop.type(robert.login)
    offered = wait_toggle(ada, robert, NOT_CHOSEN, 'Bob offered, not chosen')[0]
    names = [part for part in ada.look().find(role='label', contains=robert.name)
             if part.showing and abs(part.centre[1] - offered.centre[1]) < offered['box'][3]]
    if not names:
        raise Failure('Bob\'s row shows no name beside its toggle')
    flows.click(ada, names[0])
    wait_toggle(ada, robert, CHOSEN, 'Bob chosen by a click on his name')
    ada.desktop.shot('ada-chose-bob-by-his-row')

    summary = ada.wait_part('the summary line', contains=sending.summary_of([tree[1]]))
    flows.click(ada, summary)
    dialog = ada.wait_for('the file dialog', lambda look: [look.window(FILE_DIALOG)] if
                          look.window(FILE_DIALOG) is not None else None)[0]
    ada.desktop.shot('ada-file-dialog')
    fields = ada.look().find(flows.FIELD_ROLES, window=dialog)
    if fields:
        flows.click(ada, sorted(fields, key=lambda part: part['box'][1])[-1])
    ada.desktop.key('ctrl+a')
    typed = (tree[0] if not os.path.isdir(tree[0]) else
             next(os.path.join(top, name) for top, _, files in os.walk(tree[0])
                  for name in files))
    ada.desktop.type(typed)
    ada.desktop.key('Return')
    ada.wait_for('the end of the file dialog', lambda look: look.window(FILE_DIALOG) is None)
    # The two files show: in the summary line, or in the list when it is open.
    picked = {os.path.basename(tree[1]), os.path.basename(typed)}
    ada.wait_for('the two files in the send view', lambda look: look.find(
        contains=sending.summary_of(['a', 'b'])) or all(look.find(contains=name)
                                                       for name in picked))
    wait_toggle(ada, robert, CHOSEN, 'Bob still chosen after the file dialog')
    ada.desktop.shot('ada-bob-still-chosen')
    scene.finish()


def work_area(desktop):
    """(x, y, width, height) of the area windows may take (_NET_WORKAREA)."""
    text = desktop.xdotool('getdisplaygeometry')
    width, height = (int(value) for value in text.split())
    found = subprocess.run(['xprop', '-root', '_NET_WORKAREA'], env=desktop.env,
                           capture_output=True, text=True, timeout=20).stdout
    if '=' in found:
        values = [int(v) for v in found.split('=', 1)[1].replace(',', ' ').split()[:4]]
        if len(values) == 4:
            return tuple(values)
    return 0, 0, width, height


def settings_in_place_row(run):
    """Ada opens the settings window from the tray panel's menu: it lies
    inside the screen's available area, away from the tray icon."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    alice = sending.person_with_account(scene, 'ada', 'Ada Lovelace')
    sending.signed_in(ada, alice)
    shown = ada.desktop.windows(['--pid', ada.pid])
    flows.panel_menu(ada, 'Settings…')
    ada.wait_for('the settings window', lambda look: look.window(SETTINGS_TITLE) is not None)
    ada.desktop.shot('ada-settings-window')
    area = work_area(ada.desktop)
    icon = ada.tray_icon()
    windows = [w for w in ada.desktop.windows(['--pid', ada.pid]) if w not in shown]
    boxes = [box for _, box in ada.desktop.boxes(windows)]
    boxes = [box for box in boxes if box[2] > 300 and box[3] > 300]
    if not boxes:
        raise Failure('no settings window among the new windows %s' % windows)
    x, y, w, h = boxes[0]
    ax, ay, aw, ah = area
    if x < ax or y < ay or x + w > ax + aw or y + h > ay + ah:
        raise Failure('the settings window %s is not inside the available area %s'
                      % (boxes[0], area))
    if flows.overlap(boxes[0], icon):
        raise Failure('the settings window %s lies over the tray icon %s' % (boxes[0], icon))
    scene.finish()


def shares(look):
    """The shares done that the list's arcs say, in percent."""
    said = []
    for part in look.find():
        text = part.get('description') or ''
        if text.endswith(SHARE_DONE):
            try:
                said.append(int(text.rsplit(', ', 1)[1][:-len(SHARE_DONE)]))
            except (IndexError, ValueError):
                continue
    return said


def arc_and_folder_row(run):
    """On a slow road, someone (the test driver) sends Bob a large file; he
    takes it. His list's arc says a share done that grows read after read;
    once the file is there, a click on it, on a desktop with no program that
    opens folders, says that the folder could not be opened."""
    scene = rows.Scene(run, [])
    space = sending.slow_namespace(scene)
    bob = sending.computer_in(scene, 'bob', space)
    # No program that opens folders: a PATH of the one tool the row needs.
    bare = run.folder('bob', 'bare-bin')
    os.symlink('/usr/bin/ip', os.path.join(bare, 'ip'))
    session_env = bob.client_env
    bob.client_env = lambda: dict(session_env(), PATH=bare)
    robert = sending.person_with_account(scene, 'bob', 'Bob Ståhl')
    carol = harness.Account(scene.service, 'carol')
    sender = sending.driver_in(scene, 'carol', carol, space)
    sending.signed_in(bob, robert)
    sources = [p for p in sending.slow_sources(run) if not os.path.isdir(p)][:1]
    sid = sender.ok('send', to=robert.login, files=sources, message='large')['id']
    flows.accept_popup(bob, sending.POPUP_SENTENCE % (carol.name, os.path.basename(sources[0])))
    sending.show_panel(bob)
    first = bob.wait_for('a share done on the arc', lambda look: [
        share for share in shares(look) if 20 <= share < 80], 120)[0]
    bob.desktop.shot('bob-arc-mid-way')
    bob.wait_for('the arc to grow past %d%%' % first, lambda look: [
        share for share in shares(look) if share > first], 120)
    sender.wait(sid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree(sources, bob.download, rows.FINISH_WAIT)
    sending.wait_item(bob, sending.DONE, 'the transfer done in Bob\'s list')
    name = os.path.basename(sources[0])
    files = bob.wait_part('the received file in the list', contains=name)
    flows.click(bob, files)
    bob.wait_part('the word that the folder could not be opened', contains=FOLDER_NOT_OPENED)
    bob.desktop.shot('bob-folder-not-opened')
    scene.finish(sources, receivers=[bob])


def table():
    """This file's rows, as row_table.table() lists them."""
    gui = rows.NEEDS + [sending.need_drop_source]
    slow = rows.NEEDS + [rows.need_driver, sending.need_namespaces]
    return [
        ('send_view.choose_by_row_through_file_dialog', gui, choose_by_row_row),
        ('settings.window_inside_available_area', rows.NEEDS, settings_in_place_row),
        ('transfer.arc_grows_and_folder_not_opened', slow, arc_and_folder_row),
    ]
