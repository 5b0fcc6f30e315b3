"""The row of a flood of offers: a thousand transfers offered to Bob within a
few seconds while he clicks his tray icon. The panel must open at once each
time, and the popups must not pile up over his screen. Both are read from the
X server, which answers at once, not from the accessibility bus, whose looks
slow down with a list of a thousand rows."""
import os
import threading
import time

import checks
import flows
import harness
import record
import rows
import rows_sending as sending
from harness import Failure

STATUS = harness.WIRE.table['codes']['transaction_status']

# The offers of the burst, and the seconds the sender gets to make them all.
# Under a sanitizer the engine takes each many times longer, and each call
# of the flood must still start within the facade's limit: there the burst
# is a fifth as large, still far more than the popups show one by one.
BURST = 200 if os.environ.get('TOLVANE_SANITIZE') else 1000
BURST_LIMIT = 120
# Seconds from a click on the tray icon until the panel is mapped (idle machine).
PANEL_OPENS = 1.0
# Seconds a click that closes the panel gets until it is unmapped (idle machine).
PANEL_CLOSES = 5.0
# The most popup windows of the client mapped at once.
MOST_POPUPS = 4
# Open-and-close rounds of the panel after the burst.
ROUNDS_AFTER = 3
# Seconds between two clicks on the tray icon: more than the double-click time,
# so that each one is a click of its own.
CLICK_GAP = 0.8
# Seconds the service gets to hold every offer of the burst (idle machine).
RECORD_WAIT = 120


def is_tray_icon(box):
    """The tray host's row along the top edge holds the icons."""
    return box[2] <= 64 and box[3] <= 64 and box[1] < 40


class PopupCount:
    """Follows the client's mapped windows in a thread of its own, from the X
    server; `most` is the most windows other than its tray icon and its panel
    seen mapped at once, `popups` every such window seen,
    `seen` when each was first and last seen mapped and its last box."""

    def __init__(self, computer, panel, most=MOST_POPUPS):
        self.desktop = computer.desktop
        self.label = computer.label
        self.pid = computer.pid
        self.panel = panel
        self.limit = most
        self.icons = set()
        self.most = 0
        self.most_at = None
        self.popups = set()
        self.seen = {}  # window: [first, last, box]
        self.fault = None
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._follow, daemon=True)
        self.thread.start()

    def _follow(self):
        try:
            while not self.stop.is_set():
                shown = []
                windows = [window for window in self.desktop.windows(['--pid', self.pid])
                           if window != self.panel and window not in self.icons]
                now = time.monotonic()
                for window, box in self.desktop.boxes(windows):
                    if is_tray_icon(box):
                        self.icons.add(window)
                    else:
                        shown.append((window, box))
                        entry = self.seen.setdefault(window, [now, now, box])
                        entry[1], entry[2] = now, box
                self.popups.update(window for window, _ in shown)
                if len(shown) > self.most:
                    self.most = len(shown)
                    self.most_at = [box for _, box in shown]
                    if self.most > self.limit:
                        self.grab = self.desktop.grab()
                time.sleep(0.05)
        except Exception as error:  # noqa: BLE001 - said by end()
            self.fault = 'the watch of the popups ended: %s' % error

    def shown_for(self, window):
        """The seconds `window` was seen mapped."""
        first, last, _ = self.seen[window]
        return last - first

    def end(self):
        self.stop.set()
        self.thread.join(30)
        if self.fault:
            raise Failure('%s: %s' % (self.label, self.fault))
        if self.most > self.limit:
            self.desktop.keep(self.grab, '%s-popups-piled' % self.label)
            raise Failure('%s: %d popups of the client were mapped at once (at most %d): %s'
                          % (self.label, self.most, self.limit, self.most_at))


class Panel:
    """Bob's tray panel window, opened and closed with clicks on the tray icon;
    each open's times, from the click to the mapped window and to the drawn
    one, are kept."""

    def __init__(self, computer):
        self.computer = computer
        self.desktop = computer.desktop
        self.icon = computer.tray_icon()
        tab = computer.wait_part('the open tray panel', name=flows.PANEL_TAB)
        self.window = None
        for window, box in self.desktop.boxes(self.desktop.windows(['--pid', computer.pid])):
            if box[2] >= 200 and box[3] >= 100 and flows.inside(tab.centre, box):
                self.window, self.box = window, box
        if self.window is None:
            raise Failure('bob: no window of the client holds the open tray panel')
        self.opens = []
        self.empty = None  # the panel's place on the screen while it is closed

    def _region(self):
        x, y, w, h = self.box
        return self.desktop.grab().crop((x, y, x + w, y + h)).convert('RGB')

    def _painted(self, clicked, limit):
        """Seconds from the click until the panel's place shows more than the
        empty screen in most of its pixels, or None."""
        end = clicked + limit
        while True:
            now = list(self._region().getdata())
            if sum(1 for a, b in zip(now, self.empty) if a != b) * 2 > len(now):
                return time.monotonic() - clicked
            if time.monotonic() > end:
                return None
            time.sleep(0.02)

    def click(self):
        """A click on the tray icon; its time. The pointer stays on the icon
        between clicks, and a move that waits (--sync) for a pointer already
        there waits for nothing to happen."""
        x, y, w, h = self.icon
        self.desktop.xdotool('mousemove', x + w // 2, y + h // 2)
        time.sleep(0.1)
        clicked = time.monotonic()
        self.desktop.xdotool('click', 1)
        return clicked

    def _wait(self, mapped, clicked, limit):
        end = clicked + limit
        while True:
            if self.desktop.viewable(self.window) == mapped:
                return time.monotonic() - clicked
            if time.monotonic() > end:
                return None
            time.sleep(0.01)

    def open(self, when, shot=None):
        """Opens the panel with a click; fails unless it is mapped, and drawn
        over most of its place, within PANEL_OPENS (stretched by the load)."""
        limit = harness.patience(PANEL_OPENS)
        clicked = self.click()
        took = self._wait(True, clicked, limit)
        painted = self._painted(clicked, limit) if took else None
        if shot:
            self.desktop.shot(shot)
        if painted is None:
            self.desktop.shot('bob-panel-late')
            raise Failure('bob: the tray panel was not %s within %.2f s of the click %s (the '
                          'load stretched %.1f s)' % ('mapped' if took is None else 'drawn',
                                                      limit, when, PANEL_OPENS))
        self.opens.append((when, took, painted, harness.load_stretch()))
        time.sleep(CLICK_GAP)

    def close(self):
        limit = harness.patience(PANEL_CLOSES)
        if self._wait(False, self.click(), limit) is None:
            self.desktop.shot('bob-panel-stays')
            raise Failure('bob: the tray panel stayed mapped %.1f s after the click that '
                          'closes it' % limit)
        time.sleep(CLICK_GAP)
        if self.empty is None:
            self.empty = list(self._region().getdata())


def burst_row(run):
    """Carol (the test driver) offers Bob a thousand transfers of a tiny file
    within a few seconds; meanwhile and afterwards Bob opens and closes his
    tray panel with clicks on the tray icon. Each click opens the panel within
    a second (stretched by the load), never more than a few popups show at
    once, the many are said in one, and the service holds every offer."""
    scene = rows.Scene(run, ['bob'])
    bob = scene['bob']
    robert = sending.person_with_account(scene, 'bob', 'Bob Ståhl')
    carol = harness.Account(scene.service, 'carol')
    sender = scene.driver('carol', carol)
    sending.signed_in(bob, robert)
    flows.open_panel(bob)
    panel = Panel(bob)
    panel.close()
    popups = PopupCount(bob, panel.window)
    source = os.path.join(run.folder('source'), 'note.txt')
    with open(source, 'w', encoding='utf-8') as f:
        f.write('one of many\n')

    made = {}

    def offer():
        started = time.monotonic()
        try:
            made['replies'] = sender.burst('send', [dict(
                to=robert.login, files=[source], message='many')] * BURST, BURST_LIMIT)
        except Failure as error:
            made['fault'] = error
        made['seconds'] = time.monotonic() - started
    offering = threading.Thread(target=offer, daemon=True)
    offering.start()
    rounds = 0
    while offering.is_alive() or not rounds:
        rounds += 1
        panel.open('during the burst', shot='bob-panel-in-burst-%d' % rounds)
        panel.close()
    offering.join()
    if 'fault' in made:
        raise made['fault']
    if any(not reply.get('id') for reply in made['replies']):
        raise Failure('carol: the driver refused a send of the burst')
    expect_offers(scene.service, carol, robert)
    for _ in range(ROUNDS_AFTER):
        panel.open('after the burst')
        panel.close()
    bob.desktop.shot('bob-after-burst')
    popups.end()
    if not popups.popups:
        raise Failure('bob: no popup showed for a thousand offers')
    run.notes.append('burst: %d sends in %.1f s; opens (when, mapped s, painted s, load '
                     'stretch): %s; most popups at once: %d' % (
                         BURST, made['seconds'], [
                             (when, round(took, 3), painted and round(painted, 3),
                              round(stretch, 2)) for when, took, painted, stretch in panel.opens],
                         popups.most))
    # Carol takes the offers back: Bob's client clears each one's folder.
    sender.burst('cancel', [{'id': reply['id']} for reply in made['replies']], BURST_LIMIT)
    expect_offers(scene.service, carol, robert, (STATUS['canceled'],))
    wait_cleared(bob)
    scene.finish()


def expect_offers(service, carol, robert, statuses=None):
    """The service holds every offer of the burst, Carol's to Bob (each in one
    of `statuses`, if given)."""
    end = harness.until(RECORD_WAIT)
    while True:
        held = [row for row in record.transactions(service, sender_id=carol.user_id,
                                                   recipient_id=robert.user_id)
                if statuses is None or row['status'] in statuses]
        if len(held) >= BURST:
            return
        if time.monotonic() > end:
            raise Failure('the service holds %d of the %d offers from carol to bob%s'
                          % (len(held), BURST, ' in %s' % (statuses,) if statuses else ''))
        time.sleep(0.5)


def wait_cleared(computer):
    """Waits until the client cleared the working folders of the ended offers."""
    end = harness.until(RECORD_WAIT)
    while checks.leftovers(computer) and time.monotonic() < end:
        time.sleep(0.5)


def table():
    """This file's rows, as row_table.table() lists them."""
    return [
        ('tray.panel_opens_in_offer_burst', rows.NEEDS + [rows.need_driver], burst_row),
    ]
