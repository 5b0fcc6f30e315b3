"""The rows where something ends before its time: a link deleted from its row,
the sending client killed in the middle of a transfer, a transfer refused for
the room it lacks, and the X server gone under a running client. Every row
checks the bytes on disk, the service's record and the screen."""
import os
import subprocess
import time
import urllib.error
import urllib.request

import cases
import checks
import flows
import harness
import record
import rows
import rows_sending as sending
from harness import Failure

# Texts the client shows (its own constants, as a person reads them).
DELETE_BUTTON = 'Delete the link'
# The link of one file goes by the file's name.
LINK_FILE = 'large.bin'
# What the client logs once it ended in order, and its exit status, when its
# display went.
SHUT_DOWN = 'shut down in order'
DISPLAY_LOST_STATUS = 1
# The markers a client leaves in its home: while it runs, and after a crash.
MARKERS = ('running.marker', 'crashed.marker')
# A refused transfer as each person is told of it: the row's state (its
# picture's description) and the popup's title and words, as the client logs
# them (a popup goes by in a moment).
NOT_RECEIVED_ROW = 'Not received: not enough room in '
REFUSED_ROW = 'Refused by the other side: not enough room: '
NOT_RECEIVED_NOTICE = 'Not received: %s from %s could not be received: not enough room in '
REFUSED_NOTICE = "Refused: %s's device refused %s: not enough room: "
# The engines' own words, as the test driver reports them.
REFUSED_THERE = 'refused on the other side: not enough room: '
NO_ROOM_HERE = 'not enough room in '
# A download folder too small for a transfer of rows.SMALL bytes with the room
# a reception keeps to spare.
SMALL_DISK = '8m'


def link_answer(address):
    """The HTTP status the link's address answers with."""
    try:
        with urllib.request.urlopen(address, timeout=30) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


def deleted(link):
    """The service's record holds the link as deleted (its status or its flag)."""
    return link['status'] == sending.STATUS['deleted'] or bool(link['deleted'])


def delete_link_row(run):
    """Ada makes a link of a file from the file manager's road (`Tolvane
    --link`); in the panel's Links tab the pointer on its row shows its
    buttons, and two clicks on the delete button (the first arms it) delete
    it: the row goes, the service holds the link as deleted and its address
    no longer gives the file."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    alice = sending.person_with_account(scene, 'ada', 'Ada Lovelace')
    tree = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    sending.signed_in(ada, alice)
    ada.hand_over('--link', tree[1])
    address = ada.wait_for('the link\'s address on the clipboard',
                           lambda look: '/l/' in ada.desktop.clipboard()
                           and ada.desktop.clipboard().strip(), rows.FINISH_WAIT)
    made = sending.only_transaction(scene.service, sender_id=alice.user_id)
    record.wait_status(scene.service, made['id'], rows.FINISHED_STATUSES, rows.FINISH_WAIT)
    if link_answer(address) != 200:
        raise Failure('the new link\'s address answers %s' % link_answer(address))
    sending.show_panel(ada)
    flows.click(ada, ada.wait_part('the panel\'s Links tab', name=sending.LINKS_TAB))
    row = ada.wait_part('the link in the list', contains=LINK_FILE)
    ada.desktop.point(*row.centre)
    delete = ada.wait_part('the link\'s delete button', name=DELETE_BUTTON,
                           role=flows.BUTTON_ROLES)
    ada.desktop.shot('ada-link-buttons')
    # The pointer stays on the button: its first click arms it, the second deletes.
    flows.click(ada, delete)
    ada.desktop.shot('ada-delete-armed')
    if not ada.look().find(contains=LINK_FILE):
        raise Failure('one click on the delete button took the link away')
    ada.desktop.click(*delete.centre)
    ada.wait_for('the end of the link\'s row', lambda look: look.find(
        name=sending.LINKS_TAB) and not look.find(contains=LINK_FILE))
    ada.desktop.shot('ada-link-deleted')
    end = harness.until(60)
    while not deleted(record.transactions(scene.service, sender_id=alice.user_id)[0]):
        if time.monotonic() > end:
            raise Failure('the service does not hold the link as deleted: %s'
                          % record.transactions(scene.service, sender_id=alice.user_id))
        time.sleep(0.5)
    if link_answer(address) == 200:
        raise Failure('the deleted link\'s address still answers 200')
    scene.finish()


def kill9_sender_row(run):
    """In a network namespace whose loopback is slow, Ada hands a folder and a
    large file to her client (`Tolvane --add`), chooses Bob (an engine of the
    test driver) and sends; Bob accepts. At a fifth her client is killed
    (SIGKILL) and started again: it signs in by itself with the saved login,
    the transfer goes on and ends byte for byte for Bob, the service and her
    list."""
    scene = rows.Scene(run, [])
    space = sending.slow_namespace(scene)
    ada = sending.computer_in(scene, 'ada', space)
    alice = sending.person_with_account(scene, 'ada', 'Ada Lovelace')
    bob = harness.Account(scene.service, 'bob')
    receiver = sending.driver_in(scene, 'bob', bob, space)
    sources = sending.slow_sources(run)
    before = checks.digest_sources(sources)
    sending.signed_in(ada, alice)
    ada.hand_over('--add', *sources)
    ada.wait_part('the handed-over files in the send view',
                  contains=sending.summary_of(sources))
    sending.choose_person(ada, bob)
    sending.press_send(ada)
    rid, _ = cases.incoming(receiver)
    receiver.ok('accept', id=rid)
    receiver.wait_progress(rid, 0.2, 90)
    found = sending.only_transaction(scene.service, sender_id=alice.user_id)
    ada.desktop.shot('ada-before-kill')
    ada.kill9()
    killed_at = float(receiver.record(rid).get('progress') or 0)
    since = time.time()
    ada.start()
    flows.signed_in_by_itself(ada, alice.user_id, since)
    receiver.wait(rid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree(sources, receiver.download, rows.FINISH_WAIT)
    record.wait_status(scene.service, found['id'], rows.FINISHED_STATUSES, 60)
    sending.wait_item(ada, sending.DONE, 'the resumed transfer done in Ada\'s list')
    ada.desktop.shot('ada-resumed-done')
    if checks.digest_sources(sources) != before:
        raise Failure('the sent files changed')
    run.notes.append('killed at %.0f%%' % (killed_at * 100))
    scene.finish(sources, receivers=[receiver])


def small_disk(run, folder):
    """`folder` becomes a tmpfs of SMALL_DISK until the row ends."""
    subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%s,mode=0700' % SMALL_DISK, 'tmpfs',
                    folder], check=True, timeout=30)
    run.undo.append(lambda: subprocess.run(['umount', '-l', folder], timeout=30))


def described_part(computer, start, what):
    """The part of the open tray panel whose description begins with `start`."""
    def found(look):
        if not look.find(name=flows.PANEL_TAB):
            return None
        return [part for part in look.parts
                if part.showing and (part.get('description') or '').startswith(start)]
    sending.show_panel(computer)
    return computer.wait_for(what, found, rows.FINISH_WAIT)[0]


def expect_refused(scene, server_id, refused_by):
    """The service holds the transfer canceled, with the refusal for want of room that
    the device of `refused_by` told."""
    if not server_id:
        raise Failure('the refused transfer has no server identifier')
    record.wait_status(scene.service, server_id, (sending.STATUS['canceled'],), 60)
    stored = sending.stored_record(scene.service, server_id)
    refusal = stored.get('end_refusal') or {}
    if refusal.get(harness.WIRE.key('cause')) != harness.WIRE.text('refusal_no_room'):
        raise Failure('the service keeps %s as the refusal of %s, not one for want of room'
                      % (refusal or 'nothing', refused_by))


def expect_driver_reason(driver, rid, reason, refusal):
    """The test driver's engine tells `reason` and `refusal` (their starts) of `rid`."""
    told = driver.record(rid) or {}
    if not (told.get('reason') or '').startswith(reason) or not (
            told.get('refusal') or '').startswith(refusal):
        raise Failure('%s tells %r, refusal %r, not %r and %r'
                      % (driver.name, told.get('reason'), told.get('refusal'), reason, refusal))


def expect_notice(computer, start, what):
    """The client said a notice (title: words) that begins with `start`."""
    end = harness.until(30)
    while True:
        said = sending.said_notices(computer)
        if any(notice.startswith(start) for notice in said):
            return
        if time.monotonic() > end:
            raise Failure('%s did not say %s (%r); it said %s' % (computer.label, what, start,
                                                                   said))
        time.sleep(0.5)


def hover_tip(computer, part, start, step):
    """The pointer on `part` shows its tool tip beginning with `start`; a screenshot."""
    computer.desktop.point(*part.centre)
    computer.wait_for('the tool tip (%s)' % start, lambda look: look.find(contains=start))
    computer.desktop.shot(step)


def refused_row(run):
    """Bob's download folder and Carol's (the test driver's) are each a small tmpfs.
    Carol sends Bob a folder and a file; he puts the popup off and takes them from his
    list, and his disk has no room: the popup beside his panel says they could not be
    received and why (his folder and the sizes), and so does his row. Then Bob sends
    Carol a file, which her disk refuses: the popup beside his panel says her device
    refused it and why, and so does his row. The service keeps both refusals with their
    causes, the driver's engine tells them too, and nothing is left in either download
    folder."""
    if os.geteuid() != 0:
        raise harness.Skip('a small tmpfs cannot be mounted without root')
    scene = rows.Scene(run, ['bob'])
    bob = scene['bob']
    robert = sending.person_with_account(scene, 'bob', 'Bob Ståhl')
    carol = harness.Account(scene.service, 'carol')
    small_disk(run, bob.download)
    driver_download = run.folder('carol', 'download')
    small_disk(run, driver_download)
    driver = harness.Engine(run, scene.service, 'carol', download=driver_download,
                            env={'TOLVANE_LOCAL_ADDRESS': '127.0.0.1'}).start()
    driver.login(carol)
    scene.engines.append(driver)
    sending.signed_in(bob, robert)
    sources = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    sid = driver.ok('send', to=robert.login, files=sources, message='too much')['id']
    sentence = sending.POPUP_SENTENCE % (carol.name, '%d files' % len(sources))
    flows.click_popup_button(bob, sentence, flows.POPUP_LATER)
    bob.wait_for('the popup to close', lambda look: not look.find(contains=sentence))
    accept = sending.wait_item_button(bob, sending.ACCEPT_BUTTON)
    watch = flows.PopupWatch(bob)
    flows.click(bob, accept)
    watch.wait('bob-not-received-popup')
    expect_notice(bob, NOT_RECEIVED_NOTICE % ('%d files' % len(sources), carol.name),
                  'why the files were not received')
    driver.wait(sid, 'canceled', rows.FINISH_WAIT)
    expect_refused(scene, (driver.record(sid) or {}).get('server_id'), 'Bob')
    expect_driver_reason(driver, sid, REFUSED_THERE, 'not enough room: ')
    state = described_part(bob, NOT_RECEIVED_ROW, 'why in Bob\'s row of the refused transfer')
    if os.path.basename(bob.download) not in state.get('description', ''):
        raise Failure('Bob\'s row does not name his download folder: %r'
                      % state.get('description'))
    checks.expect_room_lacking(state.get('description'), 'Bob\'s row')
    hover_tip(bob, state, NOT_RECEIVED_ROW, 'bob-not-received-row')
    if os.listdir(bob.download):
        raise Failure('a refused reception left %s in Bob\'s download folder'
                      % os.listdir(bob.download))

    # The other way: Bob sends, and Carol's disk refuses.
    drop = sending.DropSource(run, bob.desktop, [sources[1]])
    sending.open_send_view(bob, drop)
    bob.wait_part('the dropped file in the send view', contains=os.path.basename(sources[1]))
    sending.choose_person(bob, carol)
    sending.press_send(bob)
    rid, _ = cases.incoming(driver, skip=(sid,))
    # Bob's panel stays open after his send: the refusal's popup comes beside it.
    watch = flows.PopupWatch(bob)
    driver.ok('accept', id=rid)
    watch.wait('bob-refused-popup')
    expect_notice(bob, REFUSED_NOTICE % (carol.name, os.path.basename(sources[1])),
                  'that Carol\'s device refused the file, and why')
    driver.wait(rid, 'canceled', rows.FINISH_WAIT)
    expect_refused(scene, (driver.record(rid) or {}).get('server_id'), 'Carol')
    expect_driver_reason(driver, rid, NO_ROOM_HERE + driver_download, NO_ROOM_HERE)
    state = described_part(bob, REFUSED_ROW, 'why in Bob\'s row of the file Carol refused')
    checks.expect_room_lacking(state.get('description'), 'Bob\'s row of the file Carol refused')
    hover_tip(bob, state, REFUSED_ROW, 'bob-refused-row')
    if os.listdir(driver_download):
        raise Failure('a refused reception left %s in Carol\'s download folder'
                      % os.listdir(driver_download))
    scene.finish()


def display_lost_row(run):
    """Ada's client runs, signed in, its panel open; the X server ends. The
    client ends by itself, in order: its engine stopped (its log says so), no
    marker of a running or crashed client is left for the next start, and it
    exits with 1."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    alice = sending.person_with_account(scene, 'ada', 'Ada Lovelace')
    sending.signed_in(ada, alice)
    flows.open_panel(ada)
    ada.desktop.end_x()
    try:
        status = ada.process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        raise Failure('ada: the client did not end within 60 s of its X server; stderr: %s'
                      % ada.stderr())
    # The client's lines go to its own log, the engine's while the engine runs,
    # and standard error once the engine's log is closed.
    log = ''
    for name in sorted(os.listdir(ada.logs)):
        if name.startswith(('client', 'engine')):
            with open(os.path.join(ada.logs, name), encoding='utf-8', errors='replace') as f:
                log += f.read()
    if status != DISPLAY_LOST_STATUS or SHUT_DOWN not in log:
        raise Failure('ada: the client ended with %s (the log %s "%s"); stderr: %s'
                      % (status, 'says' if SHUT_DOWN in log else 'does not say', SHUT_DOWN,
                         ada.stderr()))
    left = [os.path.join(top, name) for top, _, names in os.walk(ada.home) for name in names
            if name in MARKERS]
    if left:
        raise Failure('ada: the client left %s behind' % left)
    # Nothing is left to quit: the clean-up checks the rest.
    ada.process = None
    run.desktops.remove(ada.desktop)
    scene.finish()


def table():
    """This file's rows, as row_table.table() lists them."""
    driver = rows.NEEDS + [rows.need_driver]
    return [
        ('link.deleted_from_its_row', rows.NEEDS, delete_link_row),
        ('transfer.kill9_sender_resumes',
         driver + [sending.need_namespaces], kill9_sender_row),
        ('session.display_lost_client_ends_in_order', rows.NEEDS, display_lost_row),
        ('transfer.refused_for_room_both_told_why', driver + [sending.need_drop_source],
         refused_row),
    ]
