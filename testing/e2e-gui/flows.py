"""What a person does with the client, step by step, the way they do it: a
click on what a window shows, keys into the field that has the focus. Every
step keeps a screenshot."""
import threading
import time

import computers
import harness

from harness import Failure

# Texts the client shows (its own constants, as a person reads them).
INTRO_TITLE = 'Welcome to Tolvane'
INTRO_NEXT = 'Next'
INTRO_FINISH = 'Get started'
LOGIN_TITLE = 'Tolvane'
SIGN_UP_TAB = 'SIGN UP'
LOG_IN_TAB = 'LOG IN'
WEB_BUTTON = 'Sign in on the web'
WEB_TITLE = 'Sign in on the web'
# The tray panel's first tab, and the button on its header.
PANEL_TAB = 'Transfers'
PANEL_SEND = 'Send files'
# The tray panel's menu button and its menu's entries a key press reaches,
# top to bottom (the version line between them takes no key).
PANEL_MENU_BUTTON = 'Menu'
PANEL_MENU = ('Settings…', 'Send a part of the screen', 'Send the copied picture',
              'Report a problem…', 'About Tolvane', 'Sign out', 'Quit Tolvane',
              'Check for updates…')
POPUP_ACCEPT = 'OK'
POPUP_LATER = 'Later'
BUTTON_ROLES = ('push button', 'button')
FIELD_ROLES = ('text', 'password text', 'entry')
WINDOW_ROLES = ('frame', 'window', 'dialog')


def click(computer, part, shot=None):
    computer.desktop.click(*part.centre)
    if shot:
        computer.desktop.shot(shot)


def through_introduction(computer):
    """The first start's introduction, page after page, to its last button."""
    desktop = computer.desktop
    computer.wait_for('the introduction', lambda look: look.window(INTRO_TITLE) is not None)
    desktop.shot('%s-introduction' % computer.label)
    for _ in range(20):
        look = computer.wait_for('the introduction\'s buttons', lambda look: look.find(
            BUTTON_ROLES, name=INTRO_NEXT) or look.find(BUTTON_ROLES, name=INTRO_FINISH))
        button = look[0]
        finishing = button['name'] == INTRO_FINISH
        if finishing:
            # The last page as it is read, before its button closes it.
            desktop.shot('%s-introduction-last' % computer.label)
        desktop.click(*button.centre)
        if finishing:
            return
        time.sleep(0.2)
    raise Failure('%s: the introduction never came to "%s"' % (computer.label, INTRO_FINISH))


def window_with(computer, what, test):
    """The index of the shown login window once `test(look, window)` holds
    (window indexes start at 0, so the wait is for a list of one)."""
    def found(look):
        window = look.window(LOGIN_TITLE)
        return [window] if window is not None and test(look, window) else None
    return computer.wait_for(what, found)[0]


def login_window(computer):
    """The index of the shown login window, once its form is there."""
    return window_with(computer, 'the login window', lambda look, window: look.find(
        BUTTON_ROLES, name=LOG_IN_TAB, window=window) or look.find(
            BUTTON_ROLES, name=SIGN_UP_TAB, window=window))


def fields(look, window):
    """The login form's text fields on the screen, top to bottom."""
    found = look.find(FIELD_ROLES, window=window)
    return sorted(found, key=lambda part: part['box'][1])


def sign_up(computer, person):
    """Opens an account in the login window: the sign-up tab, the name, the
    address and the password typed in, Return."""
    desktop = computer.desktop
    login_window(computer)
    tab = computer.wait_part('the sign-up tab', name=SIGN_UP_TAB)
    click(computer, tab)
    window = window_with(computer, 'the sign-up form',
                         lambda look, window: len(fields(look, window)) >= 3)
    look = computer.look()
    name, address, password = fields(look, window)[:3]
    click(computer, name)
    desktop.type(person.name)
    click(computer, address)
    desktop.type(person.login)
    click(computer, password)
    desktop.type(person.password)
    desktop.shot('%s-sign-up-filled' % computer.label)
    desktop.key('Return')


def web_sign_in(computer, person):
    """Signs in on the web: the login window's web button opens the sign-in
    window with the provider's page; the address and the name typed into its
    form (the address field has the focus), Return signs in."""
    desktop = computer.desktop
    window = login_window(computer)
    button = computer.wait_part('the web sign-in button', role=BUTTON_ROLES, name=WEB_BUTTON,
                                window=window)
    click(computer, button)
    page = computer.wait_for('the provider\'s sign-in page', lambda look: [
        look.window(WEB_TITLE)] if look.window(WEB_TITLE) is not None and look.find(
            contains='Share my e-mail address') else None)[0]
    frame = [part for part in computer.look().find(name=WEB_TITLE, window=page)
             if part['role'] in WINDOW_ROLES][0]
    desktop.shot('%s-web-sign-in-page' % computer.label)
    field = computer.look().find(FIELD_ROLES, window=page)
    if field:
        click(computer, sorted(field, key=lambda part: part['box'][1])[0])
    else:
        click(computer, frame)
    desktop.type(person.login)
    desktop.key('Tab')
    desktop.type(person.name)
    desktop.shot('%s-web-sign-in-filled' % computer.label)
    desktop.key('Return')
    computer.wait_for('the end of the web sign-in window',
                      lambda look: look.window(WEB_TITLE) is None)


def log_in(computer, person, typed=True):
    """Signs in in the login window: the log-in tab, address and password typed
    (or, with `typed` false, as the saved login filled them in), Return."""
    desktop = computer.desktop
    window = login_window(computer)
    look = computer.look()
    tab = look.find(name=LOG_IN_TAB, window=window)
    if tab:
        click(computer, tab[0])
    window = window_with(computer, 'the log-in form',
                         lambda look, window: len(fields(look, window)) == 2)
    address, password = fields(computer.look(), window)[:2]
    if typed:
        click(computer, address)
        desktop.key('ctrl+a')
        desktop.type(person.login)
        click(computer, password)
        desktop.key('ctrl+a')
        desktop.type(person.password)
    else:
        click(computer, password)
    desktop.shot('%s-log-in-filled' % computer.label)
    desktop.key('Return')


def signed_in(computer):
    """Waits until the login window went and the client sits in the tray; the
    tray icon's box."""
    computer.wait_for('the end of the login window', lambda look: look.window(
        LOGIN_TITLE) is None or not look.find(name=LOG_IN_TAB))
    box = computer.tray_icon()
    computer.desktop.shot('%s-signed-in' % computer.label)
    return box


def signed_in_by_itself(computer, user_id, since, web=False):
    """A later start with a saved login: the client signs in by itself (the
    service opens a session after the time `since`) and sits in the tray. With
    `web`, the provider's page shows again, the person remembered, and Return
    on it signs in; else no login window shows. The tray icon's box."""
    import record
    pressed = []

    def done(look):
        if record.new_session(computer.service, user_id, since):
            return True
        if not web and (look.find(name=LOG_IN_TAB) or look.find(name=SIGN_UP_TAB)):
            computer.desktop.shot('%s-login-window' % computer.label)
            raise Failure('%s: the login window shows although the login was saved'
                          % computer.label)
        if web and not pressed and look.find(contains='Welcome back'):
            computer.desktop.shot('%s-web-sign-in-again' % computer.label)
            computer.desktop.key('Return')
            pressed.append(True)
        return False
    computer.wait_for('the sign-in by itself', done)
    box = computer.tray_icon()
    computer.wait_for('the end of the login windows', lambda look: look.window(
        LOGIN_TITLE) is None and look.window(WEB_TITLE) is None)
    computer.desktop.shot('%s-signed-in-by-itself' % computer.label)
    return box


def open_panel(computer):
    """A click on the tray icon opens the tray panel; its ready text."""
    computer.desktop.click_box(computer.tray_icon())
    part = computer.wait_part('the tray panel', name=PANEL_TAB)
    computer.wait_part('the tray panel\'s send button', name=PANEL_SEND, role=BUTTON_ROLES)
    computer.desktop.shot('%s-tray-panel' % computer.label)
    return part


def panel_menu(computer, entry):
    """Opens the tray panel's menu from its button and chooses `entry` with the
    keys, as a keyboard user does: an open menu is not on the accessibility
    bus (Qt reports no popup there), so the entry is reached by its place.
    The client's windows mapped before the Return that chooses it, and the
    time of that Return."""
    if not computer.look().find(name=PANEL_MENU_BUTTON, role=BUTTON_ROLES):
        open_panel(computer)
    button = computer.wait_part('the tray panel\'s menu button', name=PANEL_MENU_BUTTON,
                                role=BUTTON_ROLES)
    shown = computer.desktop.windows(['--pid', computer.pid])
    click(computer, button)
    computer.desktop.wait_new_window(computer.pid, shown, 'the tray panel\'s menu')
    computer.desktop.shot('%s-panel-menu' % computer.label)
    computer.desktop.key(*(['Down'] * (PANEL_MENU.index(entry) + 1)))
    computer.desktop.shot('%s-panel-menu-%s' % (computer.label, entry.rstrip('…').lower()
                                                .replace(' ', '-')))
    shown = computer.desktop.windows(['--pid', computer.pid])
    pressed = time.monotonic()
    computer.desktop.key('Return')
    return shown, pressed


def steady_part(computer, what, **query):
    """The first shown part that matches `query` once it stands still: two
    looks in a row find it in the same place. A popup is placed and may
    move up when one above it goes; a click read from a look before the
    move would land beside it."""
    seen = []

    def still(look):
        found = look.find(**query)
        centre = found[0].centre if found else None
        steady = found if centre is not None and seen and seen[-1] == centre else None
        seen[:] = [centre]
        return steady
    return computer.wait_for(what, still)[0]


def click_popup_button(computer, sentence, name):
    """A click on the button `name` of the popup with `sentence` on it, as a
    person's: the pointer goes to the button first, and the click comes once
    a look with the pointer there finds the button still under it. A popup
    the pointer rests on holds still; one that moved up as the pointer came
    (a popup above it went) is pointed at again."""
    computer.wait_part('the incoming-transfer popup', contains=sentence)
    what = 'the popup\'s "%s" button' % name
    end = harness.until(computers.SHOW_TIMEOUT)
    while True:
        button = steady_part(computer, what + ' at rest', role=BUTTON_ROLES, name=name)
        computer.desktop.point(*button.centre)
        found = computer.look().find(role=BUTTON_ROLES, name=name)
        if found and found[0].centre == button.centre:
            computer.desktop.press()
            return
        if time.monotonic() > end:
            raise Failure('%s: %s moved from under the pointer until the wait ran out'
                          % (computer.label, what))


def accept_popup(computer, sentence):
    """The incoming-transfer popup with `sentence` on it; a click on its accept button."""
    computer.wait_part('the incoming-transfer popup', contains=sentence)
    computer.desktop.shot('%s-incoming-popup' % computer.label)
    click_popup_button(computer, sentence, POPUP_ACCEPT)
    computer.wait_for('the popup to close', lambda look: not look.find(contains=sentence))
    computer.desktop.shot('%s-accepted' % computer.label)


class PopupWatch:
    """Watches one client's windows while its tray panel is open: made before
    the step that brings a popup, it follows the windows of the client that
    were not there before from then on, in a thread of its own; `wait` fails
    when one of them, resting in its place, covered the open panel. Read from
    the X server, which answers at once: a popup stays a second or two,
    shorter than a few looks on the bus."""

    # Seconds a new window is followed after it first shows.
    FOLLOW = 1.0

    def __init__(self, computer):
        self.computer = computer
        desktop = computer.desktop
        tab = computer.wait_part('the open tray panel', name=PANEL_TAB)
        self.shown = set(desktop.windows(['--pid', computer.pid]))
        self.panel = None
        for window, box in desktop.boxes(self.shown):
            if box[2] >= 200 and box[3] >= 100 and inside(tab.centre, box):
                self.panel = window, box
        if self.panel is None:
            raise Failure('%s: no window of the client holds the open tray panel'
                          % computer.label)
        self.stop = threading.Event()
        self.fault = None
        self.rested = None  # (box, image of the screen) of the first window at rest
        self.thread = threading.Thread(target=self._follow, daemon=True)
        self.thread.start()

    def _follow(self):
        desktop = self.computer.desktop
        panel, panel_box = self.panel
        first_seen = None
        last = {}
        try:
            while not self.stop.is_set():
                visible = set(desktop.windows(['--pid', self.computer.pid]))
                if panel not in visible and not desktop.viewable(panel):
                    self.fault = 'the tray panel closed'
                    return
                for window, box in desktop.boxes(visible - self.shown):
                    # A place seen twice in a row is where the window rests.
                    if last.get(window) == box:
                        if self.rested is None:
                            self.rested = box, desktop.grab()
                        if overlap(box, panel_box):
                            self.rested = box, desktop.grab()
                            self.fault = 'a window at %s covered the open tray panel at %s' % (
                                box, panel_box)
                            return
                    last[window] = box
                    first_seen = first_seen or time.monotonic()
                if first_seen and self.rested and time.monotonic() - first_seen > self.FOLLOW:
                    return
                time.sleep(0.1)
        except Exception as error:  # noqa: BLE001 - said by wait()
            self.fault = 'the watch ended: %s' % error

    def wait(self, step, timeout=90):
        """Waits until a new window of the client rested beside the panel (its
        screen kept as the step `<computer>-<step>`); its box."""
        self.thread.join(timeout)
        self.stop.set()
        self.thread.join()
        label = self.computer.label
        if self.rested:
            self.computer.desktop.keep(self.rested[1], step)
        if self.fault:
            raise Failure('%s: while waiting for a popup (%s), %s' % (label, step, self.fault))
        if not self.rested:
            self.computer.desktop.shot('no-popup')
            raise Failure('%s: no popup (%s) showed within %d s' % (label, step, timeout))
        return self.rested[0]


def inside(point, box):
    x, y, w, h = box
    return x <= point[0] < x + w and y <= point[1] < y + h


def overlap(a, b):
    """Whether two boxes (x, y, width, height) share a pixel."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]
