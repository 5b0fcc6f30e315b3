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


class Scene:
    """The service, the desktop and the computers of one row."""

    def __init__(self, run, labels):
        self.run = run
        self.service = harness.Service(run).start()
        self.desktop = desktop_module.Desktop(run).start()
        run.desktop = self.desktop
        self.computers = {label: Computer(run, self.desktop, self.service, label).start_session()
                          for label in labels}
        self.engines = []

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
    end = time.monotonic() + timeout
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
    end = time.monotonic() + timeout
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


def receive_row(run):
    """Someone sends a file and a folder (from the test driver); the popup asks,
    a click on its accept button takes them, and they arrive byte for byte."""
    scene = Scene(run, ['bob'])
    bob = scene['bob']
    person = Person(run, 'bob', 'Bob')
    person.user_id = scene.service.create_account(person.login, person.password, person.name)
    carol = harness.Account(scene.service, 'carol')
    sender = scene.driver('carol', carol)
    bob.start()
    flows.through_introduction(bob)
    flows.log_in(bob, person)
    flows.signed_in(bob)
    sources = checks.make_tree(run.folder('source'), SMALL, run.row)
    sid = sender.ok('send', to=person.login, files=sources, message='for Bob')['id']
    if not sid:
        raise Failure('the driver refused the send')
    expect_tray_look(bob, ('red',), 'while a transfer waits for Bob')
    flows.accept_popup(bob, '%s wants to send you %d files' % (carol.name, len(sources)))
    reply = sender.wait(sid, 'finished', FINISH_WAIT)
    server_id = reply.get('transaction', reply).get('server_id')
    wait_tree(sources, bob.download, FINISH_WAIT)
    record.wait_status(scene.service, server_id, FINISHED_STATUSES, 60)
    expect_tray_look(bob, ('white',), 'once the transfer finished')
    bob.desktop.shot('bob-received')
    scene.finish(sources, receivers=[bob])


def table():
    """[(name, prerequisites, body)], in the order they are reported."""
    return [
        ('login.sign_up_two_people', NEEDS, sign_up_row),
    ]
