"""The table: what a person does with the desktop client, row by row.

Each row is a function of (run) that raises harness.Skip (cannot run here,
with the reason), harness.Failure (a fault), or returns (passed). Every row
checks the bytes on disk, the service's record and the screen."""
import os
import stat
import time

import checks
import computers
import desktop as desktop_module
import flows
import harness
import record
import rows_burst
import rows_dialogs
import rows_ends
import rows_hostile
import rows_network
import rows_people
import rows_screens
import rows_sending
import rows_session
from computers import Computer, Person
from harness import Failure

ROW_LIMIT = 420
SMALL = 3 << 20
FINISH_WAIT = 150
# The service's transaction statuses of a finished transfer.
FINISHED_STATUSES = (4, 9)


def need_desktop():
    return desktop_module.missing_tools()


def need_driver():
    if not os.path.exists(harness.DRIVER):
        return 'driver not built (%s)' % os.path.relpath(harness.DRIVER, harness.SOURCE_DIR)
    return None


NEEDS = [computers.need_client, need_desktop]


def need_unsanitized(reason, sanitizer):
    """A need: the client is not built with `sanitizer` (TOLVANE_SANITIZE
    names the sanitizers of the build); `reason` says why the row cannot run
    under it."""
    def need():
        built = os.environ.get('TOLVANE_SANITIZE', '')
        if sanitizer in built.split(','):
            return '%s (a build with -DTOLVANE_SANITIZE=%s)' % (reason, built)
        return None
    return need


# QtWebEngine frees some of its own allocations with a delete that does not
# match their new: AddressSanitizer ends the process at the first one.
need_unsanitized_web_engine = need_unsanitized(
    'QtWebEngine frees its own allocations with a mismatched delete', 'address')


class Scene:
    """The service and the computers of one row, each computer with a desktop of
    its own: a screenshot of one shows that person's screen alone."""

    def __init__(self, run, labels):
        self.run = run
        # The service with the object store as its storage, for links and
        # stored copies (told again after a restart: the service keeps its
        # storage setting in memory).
        service = harness.Service(run)
        store = harness.ObjectStore(run).start()
        service.after_start.append(lambda s: s.control('POST', '/storage', {
            'kind': 'bucket', 'store': store.bucket_url}))
        self.service = service.start()
        self.computers = {}
        for label in labels:
            self.computer(label)
        self.engines = []

    def computer(self, label, netns=None):
        """A computer of its own desktop, its session started."""
        desktop = desktop_module.Desktop(self.run, label).start()
        self.run.desktops.append(desktop)
        computer = Computer(self.run, desktop, self.service, label, netns=netns).start_session()
        self.computers[label] = computer
        return computer

    def __getitem__(self, label):
        return self.computers[label]

    def driver(self, label, account):
        """A test-driver engine signed in as `account`: the other end of a row."""
        engine = harness.Engine(self.run, self.service, label,
                                env={'TOLVANE_LOCAL_ADDRESS': '127.0.0.1'}).start()
        engine.login(account)
        self.engines.append(engine)
        return engine

    def finish(self, sources=None, receivers=()):
        """Every client quits through its shutdown (status 0), the drivers quit; the
        received trees, stray copies, working folders and secrets are checked."""
        for computer in self.computers.values():
            if computer.process is not None:
                status = computer.quit()
                if status != 0:
                    raise Failure('%s: the client ended with %s on SIGTERM; stderr: %s'
                                  % (computer.label, status, computer.stderr()))
        for engine in self.engines:
            engine.quit()
        if sources:
            for receiver in receivers:
                checks.expect_same_tree(sources, receiver.download)
            for machine in list(self.computers.values()) + self.engines:
                checks.expect_no_stray_copies(machine, sources)
        for computer in self.computers.values():
            checks.expect_working_folders_empty(computer)
        checks.expect_no_secrets(self.run)


def expect_saved_login(computer, person):
    """The address is in the settings file (0600), the password only in the keyring."""
    path = os.path.join(computer.config, 'Tolvane', 'Tolvane.conf')
    candidates = [os.path.join(top, name) for top, _, names in os.walk(computer.config)
                  for name in names if name.endswith('.conf') or name.endswith('.ini')]
    if not candidates:
        raise Failure('%s: no settings file under %s' % (computer.label, computer.config))
    text = ''
    for path in candidates:
        mode = stat.S_IMODE(os.stat(path).st_mode)
        if mode & 0o077:
            raise Failure('%s: the settings file %s has mode %o' % (computer.label, path, mode))
        with open(path, encoding='utf-8', errors='replace') as f:
            text += f.read()
    if person.login not in text:
        raise Failure('%s: the settings do not keep the address %s' % (computer.label,
                                                                        person.login))
    if person.password in text:
        raise Failure('%s: the password is in the settings file' % computer.label)
    items = computer.keyring_items()
    if person.login not in items:
        raise Failure('%s: the keyring holds no saved password for %s: %s'
                      % (computer.label, person.login, items[:400]))


def expect_tray_look(computer, looks, what, timeout=30):
    """Waits until the tray icon shows one of `looks`."""
    end = harness.until(timeout)
    seen = None
    while time.monotonic() < end:
        seen = computer.desktop.tray_look(computer.tray_icon())
        if seen in looks:
            return seen
        time.sleep(0.3)
    computer.desktop.shot('%s-tray-look' % computer.label)
    raise Failure('%s: the tray icon looks %s, not %s, %s' % (computer.label, seen, looks, what))


def wait_tree(sources, folder, timeout):
    """Waits until the download folder holds the sent tree byte for byte."""
    want = checks.digest_sources(sources)
    end = harness.until(timeout)
    got = {}
    while time.monotonic() < end:
        try:
            got = checks.digest_tree(folder)
        except (Failure, OSError):
            got = {}
        if got == want:
            return
        time.sleep(0.5)
    checks.expect_same_tree(sources, folder)


# --- the rows ----------------------------------------------------------------------------


def sign_up_row(run):
    """Two people start the client for the first time, go through the
    introduction and open their accounts in the login window."""
    scene = Scene(run, ['ada', 'bob'])
    people = {'ada': Person(run, 'ada', 'Ada Lovelace'), 'bob': Person(run, 'bob', 'Bob Ståhl')}
    for label, person in people.items():
        scene[label].start()
        flows.through_introduction(scene[label])
        flows.sign_up(scene[label], person)
    for label, person in people.items():
        computer = scene[label]
        flows.signed_in(computer)
        expect_tray_look(computer, ('white',), 'once signed in with nothing under way')
        account = record.expect_account(scene.service, person)
        if not record.sessions(scene.service, account['id']):
            raise Failure('%s: the service holds no session of %s' % (label, person.login))
        expect_saved_login(computer, person)
        flows.open_panel(computer)
    scene.finish()


def web_sign_in_row(run):
    """A new person signs in on the web: the login window's web button, the
    provider's page in the sign-in window, the address and name typed; the
    service opens the account and the client sits in the tray. The next start
    signs in on the web by itself (the provider remembers the person)."""
    scene = Scene(run, ['eve'])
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
    start itself ends at once."""
    scene = Scene(run, ['ada'])
    ada = scene['ada']
    person = Person(run, 'ada', 'Ada Lovelace')
    person.user_id = scene.service.create_account(person.login, person.password, person.name)
    ada.start()
    flows.through_introduction(ada)
    flows.log_in(ada, person)
    flows.signed_in(ada)
    sources = checks.make_tree(run.folder('source'), 1 << 16, run.row)
    before = checks.digest_sources(sources)
    ada.hand_over('--add', *sources)
    ada.wait_part('the files handed over', contains=rows_sending.summary_of(sources))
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
    scene.finish()


def receive_row(run):
    """Bob signs in once and quits; meanwhile someone sends him a file and a
    folder (from the test driver). Bob starts the client again: it signs in by
    itself with the saved login, the incoming-transfer popup asks, a click on
    its accept button takes them, and they arrive byte for byte."""
    scene = Scene(run, ['bob'])
    bob = scene['bob']
    person = Person(run, 'bob', 'Bob Ståhl')
    person.user_id = scene.service.create_account(person.login, person.password, person.name)
    carol = harness.Account(scene.service, 'carol')
    sender = scene.driver('carol', carol)
    bob.start()
    flows.through_introduction(bob)
    flows.log_in(bob, person)
    flows.signed_in(bob)
    expect_saved_login(bob, person)
    quit_cleanly(bob)
    sources = checks.make_tree(run.folder('source'), SMALL, run.row)
    sid = sender.ok('send', to=person.login, files=sources, message='for Bob')['id']
    if not sid:
        raise Failure('the driver refused the send')
    since = time.time()
    bob.start()
    flows.signed_in_by_itself(bob, person.user_id, since)
    flows.accept_popup(bob, '%s wants to send you %d files' % (carol.name, len(sources)))
    reply = sender.wait(sid, 'finished', FINISH_WAIT)
    server_id = reply.get('transaction', reply).get('server_id')
    wait_tree(sources, bob.download, FINISH_WAIT)
    if server_id:
        record.wait_status(scene.service, server_id, FINISHED_STATUSES, 60)
    else:
        expect_received_record(scene.service, carol.user_id, person.user_id)
    expect_tray_look(bob, ('white',), 'once the transfer finished')
    bob.desktop.shot('bob-received')
    scene.finish(sources, receivers=[bob])


def expect_received_record(service, sender_id, recipient_id):
    """The service holds one transfer from the sender to the recipient, finished."""
    found = record.transactions(service, sender_id=sender_id, recipient_id=recipient_id)
    if len(found) != 1 or found[0]['status'] not in FINISHED_STATUSES:
        raise Failure('the service holds %s from %s to %s, not one finished transfer'
                      % (found, sender_id, recipient_id))


def table():
    """[(name, prerequisites, body)], in the order they are reported."""
    return [
        ('login.sign_up_two_people', NEEDS, sign_up_row),
        ('login.web_sign_in', NEEDS + [need_unsanitized_web_engine], web_sign_in_row),
        ('hand_over.add_and_link_to_running_client', NEEDS, hand_over_row),
        ('receive.popup_at_sign_in_from_driver', NEEDS + [need_driver], receive_row),
    ] + (rows_sending.table() + rows_people.table() + rows_session.table() +
         rows_network.table() + rows_dialogs.table() + rows_ends.table() +
         rows_screens.table() + rows_hostile.table() + rows_burst.table())
