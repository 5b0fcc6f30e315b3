#!/usr/bin/python3
"""The desktop clients against the test driver: what the interface adds to a
transfer, side by side in one run.

Two Tolvane clients (Ada and Bob), each on a virtual X server of its own, and
two engines of the test driver (Carol and Dave), all signed in to one local service (the
desktop table's harness: testing/e2e-gui). In alternating rounds:

  latency:  one SMALL_MIB file. Clients: the file is in Ada's send view with
            Bob chosen; the clock starts at the click on Send; Bob's
            incoming-transfer popup maps on the screen ("popup"); its OK is
            clicked, and the first byte reaches Bob's download folder
            ("first byte", counted from the click on OK, so the bench's own
            look for the button is left out). Driver: the clock starts at
            Carol's send command; Dave's engine lists the transfer as waiting
            ("popup"), the accept command, the first byte on Dave's disk
            (from the accept). The interface adds the differences (goal:
            under 300 ms).
  volume:   one BIG_MIB file, from the accept to the whole file on the
            receiver's disk and the transfer finished for the sender; rates
            and the clients' rate over the driver's (goal: at least 0.95).

    bench/desktop_side_by_side.py [build-dir]    ROUNDS (3), SMALL_MIB (4), BIG_MIB (1024)

Every received file is compared with the sent one and deleted after its
round. The machine is shared; figures are indicative.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if len(sys.argv) > 1:
    os.environ['TOLVANE_BUILD_DIR'] = os.path.abspath(sys.argv[1])
os.environ.setdefault('TOLVANE_E2E_LOG_LEVEL', '*:log')
sys.path.insert(0, os.path.join(TOP, 'testing', 'e2e-gui'))
sys.path.insert(0, os.path.join(TOP, 'testing', 'e2e'))

import cases  # noqa: E402
import flows  # noqa: E402
import harness  # noqa: E402
import row_run  # noqa: E402
import rows  # noqa: E402
import rows_session  # noqa: E402

from harness import Failure  # noqa: E402

ROUNDS = int(os.environ.get('ROUNDS', '3'))
SMALL_MIB = int(os.environ.get('SMALL_MIB', '4'))
BIG_MIB = int(os.environ.get('BIG_MIB', '1024'))
LIMIT = 3600
ACCEPT = 'Accept'
POLL = 0.005


def make_file(path, mib):
    with open(path, 'wb') as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))
    return path


def bytes_in(folder):
    total = 0
    for top, _, names in os.walk(folder):
        for name in names:
            try:
                total += os.lstat(os.path.join(top, name)).st_size
            except OSError:
                pass
    return total


def click_started(desktop):
    """A click where the pointer is, not waited for: `xdotool click` stays
    about 100 ms after the button's release, which a wait would add to what
    the bench times."""
    return subprocess.Popen(['xdotool', 'click', '1'], env=desktop.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def clicked(process):
    if process.wait(timeout=30) != 0:
        raise Failure('xdotool click ended with %d' % process.returncode)


def wait_until(what, test, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = test()
        if found:
            return found
        time.sleep(POLL)
    raise Failure('%s did not happen within %d s' % (what, timeout))


def empty(folder):
    for top, dirs, names in os.walk(folder, topdown=False):
        for name in names:
            os.unlink(os.path.join(top, name))
        for name in dirs:
            os.rmdir(os.path.join(top, name))


def expect_copy(source, folder):
    copy = os.path.join(folder, os.path.basename(source))
    if harness.sha256_file(copy) != harness.sha256_file(source):
        raise Failure('%s arrived different' % copy)


class Clients:
    """Ada sends to Bob through the desktop clients."""

    def __init__(self, run, scene):
        self.scene = scene
        self.ada, self.bob = scene['ada'], scene['bob']
        self.people = {}
        self.shown = []
        for label, name in (('ada', 'Ada Lovelace'), ('bob', 'Bob Ståhl')):
            self.people[label] = rows_session.signed_in_person(run, scene, label, name)

    def prepare(self, path):
        """The file in Ada's send view, Bob chosen: all but the click on Send."""
        ada, bob = self.ada, self.people['bob']
        ada.hand_over('--add', path)
        ada.wait_part('the file in the send view', contains='1 file, ')
        field = ada.wait_part('the recipient field', name=rows_session.RECIPIENT_FIELD,
                              role=flows.FIELD_ROLES)
        flows.click(ada, field)
        ada.desktop.type(bob.login)
        ada.wait_for('Bob offered', lambda look: [
            part for part in look.find(contains=bob.name) + look.find(contains=bob.login)
            if part['role'] not in flows.FIELD_ROLES])
        ada.desktop.key('Return')
        return ada.wait_part('the send button', name=rows_session.SEND_BUTTON,
                             role=flows.BUTTON_ROLES)

    def send(self, path, timeout):
        """{'popup', 'first_byte', 'whole'} in seconds."""
        # Each computer has a screen of its own: Ada clicks on hers, Bob's
        # transfer shows on his.
        desktop, screen = self.ada.desktop, self.bob.desktop
        send = self.prepare(path)
        shown = screen.windows(['--pid', self.bob.pid])
        icon = self.bob.tray_icon()
        desktop.xdotool('mousemove', '--sync', *send.centre)
        start = time.monotonic()
        click = click_started(desktop)

        def on_screen():
            if [w for w in screen.windows(['--pid', self.bob.pid]) if w not in shown]:
                return 'popup'
            return 'tray' if screen.tray_look(icon) == 'red' else None
        seen = wait_until('the transfer on Bob\'s screen', on_screen, timeout)
        popup = time.monotonic() - start
        clicked(click)
        self.shown.append(seen)
        if seen == 'popup':
            ok = self.bob.wait_part('the popup\'s OK', name=flows.POPUP_ACCEPT,
                                    role=flows.BUTTON_ROLES)
        else:
            # No popup: the tray icon turned red; the tray panel's item accepts.
            # A click on the icon closes a panel that shows already (the list
            # takes the offer in place of a popup then).
            if not self.bob.look().find(name=flows.PANEL_TAB):
                flows.open_panel(self.bob)
            ok = self.bob.wait_part('the item\'s accept button', name=ACCEPT,
                                    role=flows.BUTTON_ROLES)
        screen.xdotool('mousemove', '--sync', *ok.centre)
        accepted = time.monotonic()
        click = click_started(screen)
        wait_until('the first byte on Bob\'s disk', lambda: bytes_in(self.bob.download) > 0,
                   timeout)
        first = time.monotonic() - accepted
        clicked(click)
        size = os.path.getsize(path)
        wait_until('the whole file on Bob\'s disk', lambda: bytes_in(self.bob.download) >= size
                   and not partials(self.bob.download), timeout)
        whole = time.monotonic() - accepted
        expect_copy(path, self.bob.download)
        empty(self.bob.download)
        # Both panels closed before the next round.
        for computer in (self.ada, self.bob):
            if computer.look().find(name=flows.PANEL_TAB):
                computer.desktop.click_box(computer.tray_icon())
                computer.wait_for('the tray panel to close',
                                  lambda look: not look.find(name=flows.PANEL_TAB))
        return {'popup': popup, 'first_byte': first, 'whole': whole}


def partials(folder):
    """Names in the folder that are not yet final (the engine's partial names)."""
    return [name for _, _, names in os.walk(folder) for name in names
            if name.startswith('.') or name.endswith('.part')]


class Drivers:
    """Carol sends to Dave through engines of the test driver."""

    def __init__(self, scene):
        self.carol_account = harness.Account(scene.service, 'carol')
        self.dave_account = harness.Account(scene.service, 'dave')
        self.carol = scene.driver('carol', self.carol_account)
        self.dave = scene.driver('dave', self.dave_account)
        self.seen = set()

    def offered(self):
        """The id of an offer Dave's engine lists as waiting that no round took
        yet, looked for as often as Bob's screen is."""
        for t in self.dave.list():
            if t.get('id') not in self.seen and t.get('direction') == 'in' and \
                    t.get('state') == cases.WAITING:
                return t['id']
        return None

    def send(self, path, timeout):
        start = time.monotonic()
        sid = self.carol.ok('send', to=self.dave_account.login, files=[path])['id']
        rid = wait_until('the offer on Dave\'s engine', lambda: self.offered(), timeout)
        popup = time.monotonic() - start
        self.seen.add(rid)
        accepted = time.monotonic()
        self.dave.ok('accept', id=rid)
        wait_until('the first byte on Dave\'s disk', lambda: bytes_in(self.dave.download) > 0,
                   timeout)
        first = time.monotonic() - accepted
        self.carol.wait(sid, 'finished', timeout)
        whole = time.monotonic() - accepted
        expect_copy(path, self.dave.download)
        empty(self.dave.download)
        return {'popup': popup, 'first_byte': first, 'whole': whole}


def spread(values):
    return '%.3f / %.3f / %.3f' % (min(values), statistics.median(values), max(values))


def load():
    return '%.1f' % os.getloadavg()[0]


def main():
    started_load = load()
    out = tempfile.mkdtemp(prefix='tolvane-bench-desktop-')
    os.environ['TOLVANE_E2E_GUI_OUT'] = out
    run = row_run.RowRun('bench', LIMIT)
    failed = False
    try:
        scene = rows.Scene(run, ['ada', 'bob'])
        clients = Clients(run, scene)
        drivers = Drivers(scene)
        data = run.folder('data')
        results = {'clients': [], 'driver': []}
        small = make_file(os.path.join(data, 'small.bin'), SMALL_MIB)
        for number in range(ROUNDS):
            order = [('clients', clients), ('driver', drivers)]
            if number % 2:
                order.reverse()
            for name, road in order:
                results[name].append(road.send(small, 120))
                print('latency round %d %s: %s' % (number + 1, name, {
                    k: round(v, 3) for k, v in results[name][-1].items()}), flush=True)
        big_results = {'clients': [], 'driver': []}
        big = make_file(os.path.join(data, 'big.bin'), BIG_MIB)
        for number in range(ROUNDS):
            order = [('clients', clients), ('driver', drivers)]
            if number % 2:
                order.reverse()
            for name, road in order:
                big_results[name].append(road.send(big, 1800))
                print('volume round %d %s: %.2f s' % (number + 1, name,
                                                      big_results[name][-1]['whole']), flush=True)
        os.unlink(big)
        print('\n%d rounds, %d MiB for the latency, %d MiB for the volume; load average %s at '
              'the start, %s at the end' % (ROUNDS, SMALL_MIB, BIG_MIB, started_load, load()))
        print('seconds, min / median / max:')
        for key, what in (('popup', 'send to popup (driver: to offered)'),
                          ('first_byte', 'accept to first byte')):
            ours = [r[key] for r in results['clients']]
            theirs = [r[key] for r in results['driver']]
            print('  %-36s clients %s   driver %s   added (medians) %+.3f' % (
                what, spread(ours), spread(theirs),
                statistics.median(ours) - statistics.median(theirs)))
        added = sum(statistics.median([r[k] for r in results['clients']]) -
                    statistics.median([r[k] for r in results['driver']])
                    for k in ('popup', 'first_byte'))
        print('  the interface adds %.3f s (goal: under 0.300)' % added)
        print('  Bob\'s screen showed the transfer first by: %s' % ', '.join(clients.shown))
        ours = [BIG_MIB / r['whole'] for r in big_results['clients']]
        theirs = [BIG_MIB / r['whole'] for r in big_results['driver']]
        ratios = [a / b for a, b in zip(ours, theirs)]
        print('  %d MiB, MiB/s: clients %s   driver %s   clients / driver %s (goal: at least '
              '0.95)' % (BIG_MIB, spread(ours), spread(theirs), spread(ratios)))
        scene.finish()
    except Exception:  # noqa: BLE001 - the bench says what failed and keeps its screens
        failed = True
        import traceback
        traceback.print_exc()
        run.shot_quietly('failed')
    finally:
        run.close(failed=failed)
        print('screenshots%s: %s' % (' and logs' if failed else '', out))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
