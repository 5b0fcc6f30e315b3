"""The rows of starting the client: the first start that opens an account,
the web sign-in, a later start that hands its files to the running client, and
a start that signs in by itself to a transfer waiting for it. Each row checks
the bytes on disk, the service's record and the screen."""
import os
import time

import checks
import flows
import harness
import record
import rows
import rows_sending
from computers import Person
from harness import Failure

# QtWebEngine frees some of its own allocations with a delete that does not
# match their new: AddressSanitizer ends the process at the first one.
need_unsanitized_web_engine = rows.need_unsanitized(
    'QtWebEngine frees its own allocations with a mismatched delete', 'address')


def sign_up_row(run):
    """Two people start the client for the first time, go through the
    introduction and open their accounts in the login window."""
    scene = rows.Scene(run, ['ada', 'bob'])
    people = {'ada': Person(run, 'ada', 'Ada Lovelace'), 'bob': Person(run, 'bob', 'Bob Ståhl')}
    for label, person in people.items():
        scene[label].start()
        flows.through_introduction(scene[label])
        flows.sign_up(scene[label], person)
    for label, person in people.items():
        computer = scene[label]
        flows.signed_in(computer)
        rows.expect_tray_look(computer, ('white',), 'once signed in with nothing under way')
        account = record.expect_account(scene.service, person)
        if not record.sessions(scene.service, account['id']):
            raise Failure('%s: the service holds no session of %s' % (label, person.login))
        rows.expect_saved_login(computer, person)
        flows.open_panel(computer)
    scene.finish()


def web_sign_in_row(run):
    """A new person signs in on the web: the login window's web button, the
    provider's page in the sign-in window, the address and name typed; the
    service opens the account and the client sits in the tray. The next start
    signs in on the web by itself (the provider remembers the person)."""
    scene = rows.Scene(run, ['eve'])
    eve = scene['eve']
    # xdotool types into the browser engine only what the keymap holds.
    person = Person(run, 'eve', 'Eve Orsted')
    if not scene.service.ready.get('web_sign_in_port'):
        raise harness.Skip('the local service runs no web sign-in provider')
    eve.start()
    flows.through_introduction(eve)
    flows.web_sign_in(eve, person)
    flows.signed_in(eve)
    # The account has the address and the name typed on the provider's page.
    account = record.expect_account(scene.service, person)
    if not record.sessions(scene.service, account['id']):
        raise Failure('eve: the service holds no session of %s' % person.login)
    served = scene.service.control('GET', '/web-sign-in/requests')
    if not any('/authorize' in str(request) for request in served):
        raise Failure('the provider served no sign-in page: %s' % served)
    quit_cleanly(eve)
    since = time.time()
    eve.start()
    flows.signed_in_by_itself(eve, account['id'], since, web=True)
    scene.finish()


def quit_cleanly(computer):
    status = computer.quit()
    if status != 0:
        raise Failure('%s: the client ended with %s on SIGTERM; stderr: %s'
                      % (computer.label, status, computer.stderr()))


def hand_over_row(run):
    """The file manager's road: a later `Tolvane --add` / `--link` with files
    hands them to the running client, which shows the files to send in its
    panel and nothing is sent before the person chooses to; the files for a
    link become a link at once, whose address reaches the clipboard. The
    start itself ends at once. A name after "--" that Qt would read as one of
    its own options ("-name", "-reverse") is a file of the folder the start
    was made in, for a first start and a later one alike."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    person = Person(run, 'ada', 'Ada Lovelace')
    person.user_id = scene.service.create_account(person.login, person.password, person.name)
    dashed = run.folder('dashed')
    for name in ('-name', '-reverse'):
        with open(os.path.join(dashed, name), 'wb') as out:
            out.write(name.encode())
    ada.start('--add', '--', '-name', cwd=dashed)
    flows.through_introduction(ada)
    flows.log_in(ada, person)
    flows.signed_in(ada)
    sources = checks.make_tree(run.folder('source'), 1 << 16, run.row)
    before = checks.digest_sources(sources)
    ada.hand_over('--add', *sources)
    ada.wait_part('the files handed over',
                  contains=rows_sending.summary_of(sources + [os.path.join(dashed, '-name')]))
    ada.wait_part('the file "-name" of the first start', contains='-name')
    ada.desktop.shot('ada-handed-over-add')
    if record.transactions(scene.service, sender_id=person.user_id):
        raise Failure('the service holds a transfer nobody chose to send: %s'
                      % record.transactions(scene.service, sender_id=person.user_id))
    # "Copy link" makes the link at once; its address reaches the clipboard
    # once it has uploaded.
    ada.hand_over('--link', sources[1])
    address = ada.wait_for('the link\'s address on the clipboard',
                           lambda look: '/l/' in ada.desktop.clipboard()
                           and ada.desktop.clipboard().strip())
    ada.desktop.shot('ada-handed-over-link')
    if not ada.alive():
        raise Failure('ada: the running client ended after the hand-over')
    if checks.digest_sources(sources) != before:
        raise Failure('the handed-over files changed')
    made = record.transactions(scene.service, sender_id=person.user_id)
    if len(made) != 1:
        raise Failure('the service holds %d transactions of ada after one link, not 1: %s (%s)'
                      % (len(made), made, address))
    ada.hand_over('--add', '--', '-reverse', cwd=dashed)
    ada.wait_part('the file "-reverse" handed over', contains='-reverse')
    ada.desktop.shot('ada-handed-over-dashed')
    scene.finish()


def receive_row(run):
    """Bob signs in once and quits; meanwhile someone sends him a file and a
    folder (from the test driver). Bob starts the client again: it signs in by
    itself with the saved login, the incoming-transfer popup asks, a click on
    its accept button takes them, and they arrive byte for byte."""
    scene = rows.Scene(run, ['bob'])
    bob = scene['bob']
    person = Person(run, 'bob', 'Bob Ståhl')
    person.user_id = scene.service.create_account(person.login, person.password, person.name)
    carol = harness.Account(scene.service, 'carol')
    sender = scene.driver('carol', carol)
    bob.start()
    flows.through_introduction(bob)
    flows.log_in(bob, person)
    flows.signed_in(bob)
    rows.expect_saved_login(bob, person)
    quit_cleanly(bob)
    sources = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    sid = sender.ok('send', to=person.login, files=sources, message='for Bob')['id']
    if not sid:
        raise Failure('the driver refused the send')
    since = time.time()
    bob.start()
    flows.signed_in_by_itself(bob, person.user_id, since)
    flows.accept_popup(bob, '%s wants to send you %d files' % (carol.name, len(sources)))
    reply = sender.wait(sid, 'finished', rows.FINISH_WAIT)
    server_id = reply.get('transaction', reply).get('server_id')
    rows.wait_tree(sources, bob.download, rows.FINISH_WAIT)
    if server_id:
        record.wait_status(scene.service, server_id, rows.FINISHED_STATUSES, 60)
    else:
        rows.expect_received_record(scene.service, carol.user_id, person.user_id)
    rows.expect_tray_look(bob, ('white',), 'once the transfer finished')
    bob.desktop.shot('bob-received')
    scene.finish(sources, receivers=[bob])


def table():
    """This file's rows, as row_table.table() lists them."""
    return [
        ('login.sign_up_two_people', rows.NEEDS, sign_up_row),
        ('login.web_sign_in', rows.NEEDS + [need_unsanitized_web_engine], web_sign_in_row),
        ('hand_over.add_and_link_to_running_client', rows.NEEDS, hand_over_row),
        ('receive.popup_at_sign_in_from_driver', rows.NEEDS + [rows.need_driver], receive_row),
    ]
