"""The rows where something ends before its time: a link deleted from its row,
the sending client killed in the middle of a transfer, and the X server gone
under a running client. Every row checks the bytes on disk, the service's
record and the screen."""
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
    ada.desktop.xdotool('mousemove', '--sync', *row.centre)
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
    ]
