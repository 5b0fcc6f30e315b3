"""The rows of a network that fails a person: the service away in the middle of
a transfer, an account the service removed, a service slow to answer or
frozen. Each row
checks the bytes on disk, the service's record and the screen."""
import time

import cases
import checks
import flows
import harness
import record
import rows
import rows_sending
import rows_session
import screen
from harness import Failure

# How long the service stays away in the middle of a transfer.
AWAY = 30
# How long the slow service holds each request.
SLOW_ANSWER = 5
# Milliseconds within which the panel answers an assistive tool's question
# while the service is slow, and the questions asked.
ANSWER_MS = 200
QUESTIONS = 10
# Milliseconds from "Sign out" to the login window with the service gone.
SIGN_OUT_MS = 2000
# How long the frozen service holds each request: longer than any row.
FROZEN = 600
# The settings window's page of the profile.
PROFILE_TAB = 'Profile'
# How long the client is given to end on SIGTERM with the service frozen.
QUIT_MS = 2000
# How long it holds the registration of a new transfer.
HELD_REGISTRATION = 25
# The login window's words after the service ended a session, and the
# engine's reason in them.
SIGNED_OUT = 'You were signed out: '
SESSION_ENDED = 'the service ended the session'
SESSION_REFUSED = 'the service refused the session'
# The status of a transfer the service has not registered yet.
WAITING_FOR_SERVICE = 'Waiting for the service'
# The routes by which a new transfer is registered.
REGISTRATION_ROUTES = ('transactions_path', 'transaction_save_path')


def expect_no_login_window(computer, what):
    look = computer.look()
    if look.find(name=flows.LOG_IN_TAB) or look.find(name=flows.SIGN_UP_TAB):
        computer.desktop.shot('%s-login-window' % computer.label)
        raise Failure('%s: the login window shows %s' % (computer.label, what))


def service_away_row(run):
    """The service stops for AWAY seconds while Bob receives a large transfer
    and comes back on the same ports and data: Bob stays signed in (no login
    window, no new session), his tray turns offline and back, and the transfer
    finishes byte for byte for him, the sender and the service."""
    scene, bob, robert, carol, sender = rows_sending.slow_receiver(run)
    sources = rows_sending.slow_sources(run)
    sid = sender.ok('send', to=robert.login, files=sources, message='large')['id']
    flows.accept_popup(bob, rows_sending.POPUP_SENTENCE % (carol.name, '%d files' % len(sources)))
    sender.wait_progress(sid, 0.05, 90)
    server_id = sender.record(sid).get('server_id')
    since = time.time()
    status = scene.service.stop()
    if status != 0:
        raise Failure('the service ended with %r on SIGTERM' % status)
    looks = set()
    end = time.monotonic() + AWAY
    while time.monotonic() < end:
        if not bob.alive():
            raise Failure('bob: the client ended while the service was away; stderr: %s'
                          % bob.stderr())
        expect_no_login_window(bob, 'while the service is away')
        looks.add(bob.desktop.tray_look(bob.tray_icon()))
        time.sleep(1)
    bob.desktop.shot('bob-service-away')
    if 'grey' not in looks:
        raise Failure('bob: the tray never showed the offline look while the service was '
                      'away (looks seen: %s)' % sorted(str(look) for look in looks))
    scene.service.start()
    sender.wait(sid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree(sources, bob.download, rows.FINISH_WAIT)
    record.wait_status(scene.service, server_id, rows.FINISHED_STATUSES, 90)
    rows.expect_tray_look(bob, ('white',), 'once the service is back and the transfer done', 90)
    expect_no_login_window(bob, 'after the service came back')
    if record.new_session(scene.service, robert.user_id, since):
        raise Failure('bob: the client signed in again instead of keeping its session')
    rows_sending.wait_item(bob, rows_sending.DONE, 'the transfer done in Bob\'s list')
    bob.desktop.shot('bob-done-after-service-back')
    scene.finish(sources, receivers=[bob])


def account_removed_row(run):
    """The service removes Ada's account while she is signed in: her client
    signs out and the login window says why."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    person = rows_session.signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    scene.service.control('POST', '/accounts/%s/remove' % person.login)
    wait_says_why(ada)
    ada.desktop.shot('ada-account-removed')
    if not ada.alive():
        raise Failure('ada: the client ended after the account was removed')
    scene.finish()


def wait_says_why(computer):
    """Waits until the login window says the service ended the session."""
    def says_why(look):
        if not look.find(name=flows.LOG_IN_TAB):
            return None
        return [part for part in look.find(contains=SIGNED_OUT)
                if SESSION_ENDED in part.words() or SESSION_REFUSED in part.words()]
    computer.wait_for('the login window saying why %s was signed out' % computer.label,
                      says_why)


def login_window_mapped(computer, shown, since):
    """Waits until the client maps a window titled like the login window that
    is not among `shown`; the milliseconds from the monotonic time `since`."""
    desktop = computer.desktop
    end = harness.until(rows.FINISH_WAIT)
    while time.monotonic() < end:
        for window in desktop.windows(['--pid', computer.pid]):
            if window not in shown and desktop.xdotool(
                    'getwindowname', window, check=False).strip() == flows.LOGIN_TITLE:
                return (time.monotonic() - since) * 1000
        time.sleep(0.05)
    desktop.shot('%s-no-login-window' % computer.label)
    raise Failure('%s: no login window mapped within %d s of the sign-out'
                  % (computer.label, harness.patience(rows.FINISH_WAIT)))


def panel_seen_within(computer, limit, notes):
    """Looks at the computer's tray panel until a look shows it, for at most
    `limit` seconds; the seconds until then. An interface that waits on the
    service answers no look sooner than the service does. A look that found
    no panel before one did is said in `notes`, with what it saw."""
    started = time.monotonic()
    while True:
        look = computer.look()
        took = time.monotonic() - started
        if look.find(name=flows.PANEL_TAB) and took < limit:
            return took
        seen = '%s%s' % ('; '.join(look.texts())[:600],
                         ' (%s)' % look.problem if look.problem else '')
        if took >= limit:
            computer.desktop.shot('%s-panel-gone' % computer.label)
            raise Failure('%s: no look showed the panel sooner than the slow service answers '
                          '(%.1f s): the interface waits on the service, or the panel went; the '
                          'last look saw: %s' % (computer.label, took, seen))
        notes.append('%s: a look %.1f s in found no panel; it saw: %s'
                     % (computer.label, took, seen))
        time.sleep(0.1)


def slow_service_row(run):
    """The service answers each request only after SLOW_ANSWER seconds: Ada's
    panel answers an assistive tool's questions meanwhile, a send made then
    shows its row at once, waiting for the service and naming Bob's address,
    before the service has registered it; it goes on once the service answers,
    and the row then names Bob. With the service
    gone, signing out brings the login window back within SIGN_OUT_MS."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    person = rows_session.signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    bob = harness.Account(scene.service, 'bob')
    receiver = scene.driver('bob', bob)
    sources = checks.make_tree(run.folder('source'), 1 << 16, run.row)
    # The registration of a transfer is held longest; every other request
    # is slow. Scripts match in the order queued.
    for route in REGISTRATION_ROUTES:
        scene.service.control('POST', '/script', {'route': route, 'method': 'POST',
                                                  'serve': True, 'delay': HELD_REGISTRATION,
                                                  'times': 0})
    scene.service.control('POST', '/script', {'route': '*', 'serve': True,
                                              'delay': SLOW_ANSWER, 'times': 0})
    rows_sending.show_panel(ada)
    waits = [panel_seen_within(ada, SLOW_ANSWER, run.notes) for _ in range(3)]
    run.notes.append('panel looks with a slow service: %s s'
                     % ', '.join('%.2f' % took for took in waits))
    # One question at a time, as a screen reader asks while the person reads.
    answers = screen.answer_times(ada.look_env(), ada.pid, QUESTIONS)
    run.notes.append('panel answers with a slow service: %s ms'
                     % ', '.join('%.0f' % (took * 1000) for took in answers))
    if max(answers) * 1000 > harness.patience(ANSWER_MS):
        raise Failure('ada: the panel took %.0f ms to answer an assistive tool while the '
                      'service is slow (at most %.0f ms on this load)'
                      % (max(answers) * 1000, harness.patience(ANSWER_MS)))
    ada.hand_over('--add', *sources)
    ada.wait_part('the files handed over', contains=rows_sending.summary_of(sources))
    rows_sending.choose_person(ada, bob)
    rows_sending.press_send(ada)
    rows_sending.wait_item(ada, WAITING_FOR_SERVICE, 'the new send waiting for the service', 60)
    ada.desktop.shot('ada-send-waits-for-service')
    # The row names whom it goes to (the address typed, or the person the
    # search found), not nobody, while the service has not said who it is.
    ada.wait_for('the waiting send naming %s' % bob.login, lambda look: look.find(
        role='label', contains=bob.login) or look.find(role='label', name=bob.name), 20)
    if record.transactions(scene.service, sender_id=person.user_id):
        raise Failure('the service registered the send before its row showed: the check is void')
    scene.service.control('DELETE', '/script')
    rid, _ = cases.incoming(receiver)
    receiver.ok('accept', id=rid)
    receiver.wait(rid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree(sources, receiver.download, rows.FINISH_WAIT)
    rows_sending.wait_item(ada, rows_sending.DONE, 'the send done in Ada\'s list')
    ada.wait_part('the done send naming Bob', role='label', name=bob.name)
    # The service gone: signing out does not wait for it.
    scene.service.stop()
    shown, pressed = flows.panel_menu(ada, 'Sign out')
    # The X server says at once when the login window maps; the bus then
    # says it holds the login form.
    took_ms = login_window_mapped(ada, shown, pressed)
    rows_session.login_fields(ada)
    run.notes.append('signed out without the service in %.0f ms' % took_ms)
    ada.desktop.shot('ada-signed-out-without-service')
    scene.service.start()
    scene.finish(sources, receivers=[receiver])
    if took_ms > harness.patience(SIGN_OUT_MS):
        raise Failure('ada: with the service gone the login window showed %.0f ms after '
                      '"Sign out" (at most %.0f ms on this load)'
                      % (took_ms, harness.patience(SIGN_OUT_MS)))


def freeze(service):
    """The service takes every request and never answers."""
    service.control('POST', '/script', {'route': '*', 'delay': FROZEN, 'times': 0})


def change_name_in_settings(computer, old, new):
    """The settings window from the tray panel's menu, its profile page, the
    full name `old` replaced by `new` and Return (the page sends it on a
    worker); Escape puts the window away."""
    flows.panel_menu(computer, 'Settings…')
    title = rows_session.SETTINGS_TITLE
    window = computer.wait_for('the settings window', lambda look: [
        look.window(title)] if look.window(title) is not None else None)[0]
    flows.click(computer, computer.wait_part('the profile page\'s tab', name=PROFILE_TAB,
                                             window=window))
    field = computer.wait_for('the full name field', lambda look: [
        part for part in look.find(flows.FIELD_ROLES, window=window)
        if (part['text'] or '').strip() == old])[0]
    flows.click(computer, field)
    computer.desktop.key('ctrl+a')
    computer.desktop.type(new)
    computer.desktop.key('Return')
    computer.desktop.shot('%s-name-changed' % computer.label)
    computer.desktop.key('Escape')
    computer.wait_for('the end of the settings window', lambda look: look.window(title) is None)


def frozen_service_row(run):
    """A service that takes every request and never answers, a change of Ada's
    name waiting for it: "Sign out" brings the login window back within
    SIGN_OUT_MS. The service answering again, she signs in; frozen once more,
    with another change waiting, the client quits within QUIT_MS of SIGTERM."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    person = rows_session.signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    freeze(scene.service)
    change_name_in_settings(ada, 'Ada Lovelace', 'Ada King')
    shown, pressed = flows.panel_menu(ada, 'Sign out')
    took_ms = login_window_mapped(ada, shown, pressed)
    rows_session.login_fields(ada)
    run.notes.append('signed out with the service frozen in %.0f ms' % took_ms)
    ada.desktop.shot('ada-signed-out-service-frozen')
    if took_ms > harness.patience(SIGN_OUT_MS):
        raise Failure('ada: with the service frozen the login window showed %.0f ms after '
                      '"Sign out" (at most %.0f ms on this load)'
                      % (took_ms, harness.patience(SIGN_OUT_MS)))
    scene.service.control('DELETE', '/script')
    flows.log_in(ada, person, typed=False)
    flows.signed_in(ada)
    freeze(scene.service)
    change_name_in_settings(ada, 'Ada Lovelace', 'Ada Byron')
    began = time.monotonic()
    status = ada.quit()
    quit_ms = (time.monotonic() - began) * 1000
    run.notes.append('quit with the service frozen in %.0f ms' % quit_ms)
    if status != 0:
        raise Failure('ada: the client ended with %s on SIGTERM; stderr: %s'
                      % (status, ada.stderr()))
    if quit_ms > harness.patience(QUIT_MS):
        raise Failure('ada: with the service frozen the client ended %.0f ms after SIGTERM '
                      '(at most %.0f ms on this load)' % (quit_ms, harness.patience(QUIT_MS)))
    scene.service.control('DELETE', '/script')
    scene.finish()


def table():
    """This file's rows, as row_table.table() lists them."""
    driver = rows.NEEDS + [rows.need_driver]
    return [
        ('session.service_away_stays_signed_in',
         driver + [rows_sending.need_namespaces], service_away_row),
        ('session.account_removed_login_says_why', rows.NEEDS, account_removed_row),
        ('session.slow_service_send_shows_at_once', driver, slow_service_row),
        ('session.frozen_service_sign_out_and_quit', rows.NEEDS, frozen_service_row),
    ]
