"""What every row of the desktop table shares: the scene of a row (the service
with its object store, and the computers, each with a desktop of its own), what
the rows need, and the checks and waits many of them make. The rows themselves
are in the rows_*.py files, one per topic, and row_table.py lists them.

Each row is a function of (run) that raises harness.Skip (cannot run here,
with the reason), harness.Failure (a fault), or returns (passed). Every row
checks the bytes on disk, the service's record and the screen."""
import os
import stat
import time

import checks
import computers
import desktop as desktop_module
import harness
import record
from computers import Computer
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


def expect_received_record(service, sender_id, recipient_id):
    """The service holds one transfer from the sender to the recipient, finished."""
    found = record.transactions(service, sender_id=sender_id, recipient_id=recipient_id)
    if len(found) != 1 or found[0]['status'] not in FINISHED_STATUSES:
        raise Failure('the service holds %s from %s to %s, not one finished transfer'
                      % (found, sender_id, recipient_id))
