"""The rows of what a person sees and is told: a recipient chosen by a click
on its row that stays chosen through the file dialog, a send that says what
it lacks, the settings window where a person looks, a transfer's arc that
grows as bytes arrive, a folder that cannot be opened, a finished row that
says which way it went and where its file is, popups that each show their
whole time, and a waiting row drawn inside the panel whose tip follows it.
Every row checks the screen against the service's record or the window
system's."""
import os
import subprocess
import time

import cases
import checks
import flows
import harness
import rows
import rows_burst
import rows_network
import rows_sending as sending
import rows_session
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
ARRIVED_IN = ' arrived in '
SIZE = 'Size: '
SIZE_BYTES = 3780000
SIZE_SHOWN = 'Size: 3.78 MB'
NOT_ADDED = 'does not exist: it was not added.'
OFFER = '%s wants to send you '
WAITING_SUMMARY = 'transfers are waiting for you'
# The seconds popups show unless the person acts on them: an offer, the
# notice of a refused path, and the summary of the offers beyond two.
OFFER_SECONDS = 10
REFUSAL_SECONDS = 8
SUMMARY_SECONDS = 5
# What a popup may lose of its time to the way the row reads the X server.
SEEN_SLACK = 1.0
# The most popups mapped at once.
MOST_POPUPS = 3
# One word wider than a popup's line, and a folder named by it.
LONG_WORD = 'received-by-the-desktop-table-' + 'x' * 60
ELLIPSIS = '\u2026'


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


def tool_tip(computer, part, test, what):
    """The pointer to the middle of `part`; the shown tool tip once
    `test(its words)` holds."""
    computer.desktop.point(*part.centre)
    return computer.wait_for(what, lambda look: [
        tip for tip in look.find(role='tool tip') if test(tip.words())])[0]


def panel_window(computer):
    """The open tray panel's window and its box, from the X server."""
    tab = computer.wait_part('the open tray panel', name=flows.PANEL_TAB)
    for window, box in computer.desktop.boxes(computer.desktop.windows(['--pid', computer.pid])):
        if box[2] >= 200 and box[3] >= 100 and flows.inside(tab.centre, box):
            return window, box
    raise Failure('%s: no window of the client holds the open tray panel' % computer.label)


def inside_box(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def window_box(computer, point):
    """The box of the client's mapped window at `point`, from the X server
    (the smallest one there)."""
    boxes = [box for _, box in computer.desktop.boxes(
        computer.desktop.windows(['--pid', computer.pid])) if flows.inside(point, box)]
    return min(boxes, key=lambda box: box[2] * box[3]) if boxes else None


def long_folder_in_settings(computer, folder):
    """The settings window shows `folder`, too long for its line, shortened
    in its middle: its start and its own name show."""
    flows.panel_menu(computer, 'Settings…')
    window = computer.wait_for('the settings window', lambda look: [
        look.window(SETTINGS_TITLE)] if look.window(SETTINGS_TITLE) is not None else None)[0]
    own_name = os.path.basename(folder)
    shown = computer.wait_for('the download folder shortened in its middle', lambda look: [
        part for part in look.find(window=window)
        if ELLIPSIS in part.words() and part.words().rstrip().endswith('/' + own_name)])[0]
    computer.desktop.shot('%s-settings-folder-shortened-in-its-middle' % computer.label)
    start, end = shown.words().strip().split(ELLIPSIS, 1)
    if not folder.startswith(start) or not folder.endswith(end) or len(start) < 5:
        raise Failure('%s: the settings window shows the folder %s as %r'
                      % (computer.label, folder, shown.words()))
    computer.desktop.key('Escape')
    computer.wait_for('the end of the settings window',
                      lambda look: look.window(SETTINGS_TITLE) is None)


def received_row_row(run):
    """Ada's download folder has a name too long for any line. The settings
    window shows it shortened in its middle, its own name at the end. Carol
    (the test driver) sends her a file; the notice of its end says where it
    arrived, the long folder broken inside the popup; her finished row says
    it was received there, and its files' tip gives the size. Then three
    offers come at once and a later start hands over a path that does not
    exist: no more than three popups show, the fourth waits, and each one
    shows its whole time while nobody touches them."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    person = rows_session.signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    carol = harness.Account(scene.service, 'carol')
    sender = scene.driver('carol', carol)
    folder = run.folder('ada', 'home', LONG_WORD, 'Received')
    rows_session.choose_download_folder(ada, folder)
    ada.download = folder
    long_folder_in_settings(ada, folder)
    ada.desktop.click_box(ada.tray_icon())
    ada.wait_for('the tray panel to close', lambda look: not look.find(name=flows.PANEL_TAB))

    source = os.path.join(run.folder('source'), 'report.pdf')
    with open(source, 'wb') as f:
        f.write(os.urandom(SIZE_BYTES))
    sid = sender.ok('send', to=person.login, files=[source], message='for Ada')['id']
    # Its OK, then the pointer rests where the next popup shows, the top
    # one's place: the short notice of the end holds under it.
    sentence = OFFER % carol.name + 'report.pdf'
    offer = ada.wait_part('the offer', contains=sentence)
    top = window_box(ada, offer.centre)
    if top is None:
        raise Failure('ada: no window of the client holds the offer at %s' % (offer['box'],))
    flows.click_popup_button(ada, sentence, flows.POPUP_ACCEPT)
    ada.desktop.point(top[0] + 40, top[1] + 12)
    sender.wait(sid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree([source], folder, rows.FINISH_WAIT)
    notice = ada.wait_part('the notice of the end, with the folder', contains=ARRIVED_IN)
    ada.desktop.shot('ada-arrived-in-the-long-folder')
    said = notice.words()
    if LONG_WORD not in said.replace('\n', '').replace('\u2028', ''):
        raise Failure('ada: the notice of the end says %r, not the folder %s' % (said, folder))
    popup = window_box(ada, notice.centre)
    if popup is None or not inside_box(notice['box'], popup):
        raise Failure('ada: the notice\'s text at %s runs out of its popup at %s'
                      % (notice['box'], popup))
    if notice['box'][3] < 3 * 12:
        raise Failure('ada: the notice\'s text is %d pixels high: the long folder did not '
                      'break into lines' % notice['box'][3])

    sending.show_panel(ada)
    panel, _ = panel_window(ada)
    said = sending.RECEIVED_IN + folder
    status = sending.wait_item(ada, said, 'the row received in the long folder')
    ada.desktop.shot('ada-received-row')
    files = ada.wait_part('the received file in the list', contains='report.pdf')
    tip = tool_tip(ada, files, lambda words: SIZE in words, 'the files\' tip with the size')
    ada.desktop.shot('ada-files-tip-with-size')
    if 'report.pdf' not in tip.words() or SIZE_SHOWN not in tip.words():
        raise Failure('ada: the files\' tip says %r, not the name and %s'
                      % (tip.words(), SIZE_SHOWN))
    tool_tip(ada, status, lambda words: words.startswith(sending.RECEIVED_IN),
             'the received row\'s tip')
    ada.desktop.shot('ada-received-row-tip')

    # Nobody touches the popups: the panel closed, the pointer away from them.
    ada.desktop.click_box(ada.tray_icon())
    ada.wait_for('the tray panel to close', lambda look: not look.find(name=flows.PANEL_TAB))
    ada.wait_for('no popup', lambda look: not look.find(contains=ARRIVED_IN))
    _, height = (int(v) for v in ada.desktop.xdotool('getdisplaygeometry').split())
    ada.desktop.point(10, height - 10)
    # A later start's hand-over may bring the panel up: it is no popup.
    watch = rows_burst.PopupCount(ada, panel, most=MOST_POPUPS)
    offers = []
    try:
        for index in range(3):
            name = 'offer-%d.txt' % index
            path = os.path.join(run.folder('source'), name)
            with open(path, 'w') as f:
                f.write('offer %d\n' % index)
            offers.append(sender.ok('send', to=person.login, files=[path])['id'])
        ada.wait_for('two offers and the summary', lambda look: len(
            look.find(contains=OFFER % carol.name)) >= 2 and look.find(contains=WAITING_SUMMARY))
        missing = os.path.join(run.folder('elsewhere'), LONG_WORD + '-gone.pdf')
        ada.hand_over('--add', missing)
        ada.desktop.shot('ada-three-popups-one-waits')
        ada.wait_part('the refused path\'s notice', timeout=60, contains=NOT_ADDED)
        ada.desktop.shot('ada-refusal-in-its-turn')
        ada.wait_for('every popup gone', lambda look: not look.find(
            contains=OFFER % carol.name) and not look.find(contains=NOT_ADDED), 90)
        time.sleep(0.5)
    finally:
        watch.end()
    # In the order they showed: the two offers and the summary at once,
    # then the refusal once one of them went.
    order = sorted(watch.seen, key=lambda window: watch.seen[window][0])
    times = [round(watch.shown_for(window), 1) for window in order]
    run.notes.append('popups shown for %s s, in the order they came' % times)
    if len(order) != 4:
        raise Failure('ada: %d popups showed (%s s), not the two offers, the summary and the '
                      'refusal' % (len(order), times))
    first, refusal = order[:3], order[3]
    went = min(watch.seen[window][1] for window in first)
    if watch.seen[refusal][0] < went - SEEN_SLACK:
        raise Failure('ada: the refusal showed beside three popups, before one of them went')
    offers_and_summary = sorted(times[:3])
    if offers_and_summary[0] < SUMMARY_SECONDS - SEEN_SLACK or \
            offers_and_summary[1] < OFFER_SECONDS - SEEN_SLACK:
        raise Failure('ada: the offers and the summary showed for %s s, not %d s and %d s'
                      % (times[:3], OFFER_SECONDS, SUMMARY_SECONDS))
    if times[3] < REFUSAL_SECONDS - SEEN_SLACK:
        raise Failure('ada: the refusal showed for %.1f s, not its %d s'
                      % (times[3], REFUSAL_SECONDS))
    # The offers taken back: Ada's engine lets go of each.
    for sid in offers:
        sender.ok('cancel', id=sid)
    ada.wait_for('the three offers taken back', lambda look: len(
        checks.leftovers(ada)) == 0, rows.FINISH_WAIT)
    scene.finish([source], receivers=[ada])


def sent_row_row(run):
    """Ada sends a file to Bob (the test driver) while the service holds
    its registration: the row's spinner is drawn inside the panel. With the
    pointer resting on the row's picture, its tip follows the transfer:
    "Waiting to be accepted" while Bob has not answered, "Sent" once it is
    done, never the words of a state it left."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    rows_session.signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    bob = harness.Account(scene.service, 'bob')
    receiver = scene.driver('bob', bob)
    source = os.path.join(run.folder('source'), 'notes.txt')
    with open(source, 'w') as f:
        f.write('for Bob\n' * 1000)
    for route in rows_network.REGISTRATION_ROUTES:
        scene.service.control('POST', '/script', {'route': route, 'method': 'POST',
                                                  'serve': True,
                                                  'delay': rows_network.HELD_REGISTRATION,
                                                  'times': 0})
    ada.hand_over('--add', source)
    ada.wait_part('the file handed over', contains=sending.summary_of([source]))
    sending.choose_person(ada, bob)
    sending.press_send(ada)
    sending.wait_item(ada, rows_network.WAITING_FOR_SERVICE, 'the send waiting for the service')
    look = ada.look()
    parts = sending.described(look, rows_network.WAITING_FOR_SERVICE)
    spinner = max(parts, key=lambda part: part['box'][0])
    _, panel = panel_window(ada)
    ada.desktop.shot('ada-waiting-row-spinner')
    if not inside_box(spinner['box'], panel):
        raise Failure('ada: the waiting row\'s spinner at %s is not inside the panel at %s'
                      % (spinner['box'], panel))
    if spinner['box'][2] < 16 or spinner['box'][3] < 16:
        raise Failure('ada: the waiting row\'s spinner is %dx%d, smaller than its picture'
                      % tuple(spinner['box'][2:]))
    scene.service.control('DELETE', '/script')
    sending.wait_item(ada, sending.WAITING, 'the send waiting for Bob', 90)
    picture = min(sending.described(ada.look(), sending.WAITING),
                  key=lambda part: part['box'][0])
    tool_tip(ada, picture, lambda words: words == sending.WAITING, 'the row\'s tip, waiting')
    ada.desktop.shot('ada-row-tip-waiting')
    rid, _ = cases.incoming(receiver)
    receiver.ok('accept', id=rid)
    receiver.wait(rid, 'finished', rows.FINISH_WAIT)
    sending.wait_item(ada, sending.SENT, 'the row sent')
    ada.wait_for('the tip under the resting pointer to say it was sent', lambda look: [
        tip for tip in look.find(role='tool tip') if tip.words() == sending.SENT], 20)
    ada.desktop.shot('ada-row-tip-sent')
    scene.finish([source], receivers=[receiver])


def table():
    """This file's rows, as row_table.table() lists them."""
    gui = rows.NEEDS + [sending.need_drop_source]
    slow = rows.NEEDS + [rows.need_driver, sending.need_namespaces]
    return [
        ('send_view.choose_by_row_through_file_dialog', gui, choose_by_row_row),
        ('settings.window_inside_available_area', rows.NEEDS, settings_in_place_row),
        ('transfer.arc_grows_and_folder_not_opened', slow, arc_and_folder_row),
        ('screens.received_row_and_popup_times', rows.NEEDS + [rows.need_driver],
         received_row_row),
        ('screens.sent_row_spinner_inside_tip_follows', rows.NEEDS + [rows.need_driver],
         sent_row_row),
    ]
