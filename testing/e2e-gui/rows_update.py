"""The row of an update the local service offers: the client fetches and
checks it, offers it, and starts it only when the person clicks the offer,
also when the checked package is already waiting as the person signs in."""
import os
import time

import flows
import harness
import row_run
import rows
import rows_session
from harness import Failure

# The package the local service offers: a small program of the build that
# writes the arguments it was started with to the file
# TOLVANE_UPDATE_TEST_MARKER names.
PACKAGE = os.environ.get('TOLVANE_UPDATE_TEST_PACKAGE') or os.path.join(
    harness.BUILD_DIR, 'vorn-gui-qt', 'update_test_package')
VERSION = '99.0.0'
# Texts the client shows (its own constants, as a person reads them).
OFFER_TITLE = 'A new Tolvane is ready'
OFFER_TEXT = 'Click here to install Tolvane %s.' % VERSION
# What the package is started with.
PACKAGE_ARGUMENT = '--from-client'
# Seconds the offer is watched for a start nobody asked for.
UNASKED_WATCH = 6
# Seconds each request to the service waits at the second start, so that
# the package on disk is checked before the sign-in ends.
SLOW_SIGN_IN = 4
# The client's log of its latest start, and what it says as the tray panel
# comes (the sign-in is over), as the checked package is ready and as the
# update is offered.
PANEL_LOG = 'Application: the tray panel'
READY_LOG = 'Updater: the package on disk is the offered one'
OFFERED_LOG = 'Updater: offering ' + VERSION


def need_package():
    if not os.path.exists(PACKAGE):
        return 'the update test package is not built (%s)' % os.path.relpath(
            PACKAGE, harness.SOURCE_DIR)
    return None


def wait_offer(computer, what):
    """The offer's notice on the screen; its text part."""
    return computer.wait_part(what, contains=OFFER_TEXT)


def expect_nothing_started(computer, marker, seconds, what):
    """For `seconds`, the package does not run and the client lives on."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(marker):
            computer.desktop.shot('%s-update-started-unasked' % computer.label)
            raise Failure('%s: the update started although nobody clicked (%s)'
                          % (computer.label, what))
        if not computer.alive():
            raise Failure('%s: the client ended (status %s) %s; stderr: %s'
                          % (computer.label, computer.process.poll(), what, computer.stderr()))
        time.sleep(0.3)


def log_lines(computer):
    """The lines of the client's log of its latest start, oldest first."""
    path = os.path.join(computer.logs, row_run.CLIENT_LOG)
    if not os.path.exists(path):
        return []
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.readlines()


def wait_panel_offer(computer):
    """Waits until the log says the tray panel came and offered the update
    after it; (the line index of the ready package, of the panel)."""
    end = harness.until(rows.FINISH_WAIT)
    while True:
        lines = log_lines(computer)
        panel = [i for i, line in enumerate(lines) if PANEL_LOG in line]
        ready = [i for i, line in enumerate(lines) if READY_LOG in line]
        offered = [i for i, line in enumerate(lines) if OFFERED_LOG in line]
        if panel and ready and offered and offered[-1] > panel[-1]:
            return ready[-1], panel[-1]
        if time.monotonic() > end:
            raise Failure('%s: the log does not say that the package was ready (%s), the panel '
                          'came (%s) and offered it (%s)' % (computer.label, bool(ready),
                                                               bool(panel), bool(offered)))
        time.sleep(0.3)


def update_offered_row(run):
    """The local service offers version 99.0.0. Ada signs in: the client
    fetches and checks the package and offers it in a notice ("Click here
    to install Tolvane 99.0.0.") and in its menu's update entry; nothing
    starts. She quits without clicking. At the next start the checked
    package waits on disk before her sign-in ends (the service answers
    slowly): once signed in the offer shows again, and again nothing starts
    until her click on it, which starts the package and ends the client in
    order."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    marker = os.path.join(run.folder('ada', 'update'), 'started')
    session_env = ada.client_env
    ada.client_env = lambda: dict(session_env(), TOLVANE_UPDATE_TEST_MARKER=marker)
    scene.service.control('POST', '/updates/offer', {'version': VERSION, 'path': PACKAGE})
    person = rows_session.signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    wait_offer(ada, 'the offer of the update')
    ada.desktop.shot('ada-update-offered')
    expect_nothing_started(ada, marker, UNASKED_WATCH, 'at the first offer')
    # The menu's entry offers it too (an open menu is not on the bus: the
    # screenshot shows it).
    flows.open_panel(ada)
    button = ada.wait_part('the tray panel\'s menu button', name=flows.PANEL_MENU_BUTTON,
                           role=flows.BUTTON_ROLES)
    shown = ada.desktop.windows(['--pid', ada.pid])
    flows.click(ada, button)
    ada.desktop.wait_new_window(ada.pid, shown, 'the tray panel\'s menu')
    ada.desktop.shot('ada-menu-offers-the-update')
    ada.desktop.key('Escape')
    expect_nothing_started(ada, marker, 1, 'with the menu open')
    status = ada.quit()
    if status != 0:
        raise Failure('ada: the client ended with %s on SIGTERM' % status)

    # The next start: the service slow, the stored package checked first.
    scene.service.control('POST', '/script', {'route': '*', 'serve': True,
                                              'delay': SLOW_SIGN_IN, 'times': 0})
    since = time.time()
    ada.start()
    flows.signed_in_by_itself(ada, person.user_id, since)
    scene.service.control('DELETE', '/script')
    ready, panel = wait_panel_offer(ada)
    wait_offer(ada, 'the offer of the update waiting at the sign-in')
    ada.desktop.shot('ada-update-offered-at-sign-in')
    run.notes.append('package ready %s the sign-in ended' % ('before' if ready < panel else
                                                             'after'))
    if ready > panel:
        raise Failure('ada: the stored package was ready only after the sign-in: the row '
                      'does not show the offer of a package waiting at the sign-in')
    expect_nothing_started(ada, marker, UNASKED_WATCH, 'at the offer after the sign-in')

    # Her click on the offer starts it; the client ends in order.
    offer = wait_offer(ada, 'the offer of the update before the click')
    flows.click(ada, offer)
    end = harness.until(30)
    while not os.path.exists(marker) or not os.path.getsize(marker):
        if time.monotonic() > end:
            ada.desktop.shot('ada-update-not-started')
            raise Failure('ada: the click on the offer did not start the update')
        time.sleep(0.2)
    with open(marker, encoding='utf-8') as f:
        arguments = f.read().split('\n')
    if PACKAGE_ARGUMENT not in arguments:
        raise Failure('ada: the update was started with %s, not %s' % (arguments,
                                                                        PACKAGE_ARGUMENT))
    try:
        status = ada.process.wait(timeout=harness.patience(30))
    except Exception:  # noqa: BLE001 - said below
        status = None
    if status != 0:
        raise Failure('ada: after starting the update the client ended with %s, not 0 '
                      '(stderr: %s)' % (status, ada.stderr()))
    scene.finish()


def table():
    """This file's rows, as rows.table() lists them."""
    return [
        ('update.offered_at_sign_in_starts_on_click', rows.NEEDS + [need_package],
         update_offered_row),
    ]
