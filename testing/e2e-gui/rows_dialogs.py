"""The rows of a session that ends while a modal dialog is open: a later start
asks for the sign-out, then the service removes the account. Each row opens
one kind of dialog before each end and checks that the client lives on, at
the login window with the reason, with no dialog left over."""
import flows
import record
import rows
import rows_network
import rows_session
from harness import Failure

# The settings window's way to the password dialog.
SETTINGS_TITLE = rows_session.SETTINGS_TITLE
PROFILE_TAB = 'Profile'
PASSWORD_CAPTION = 'Password'
PASSWORD_TITLE = 'Change your password'
# The updater's window (titled like the login window, but a dialog), the
# version the local service offers and the question that stops it.
UPDATE_ENTRY = 'Check for updates…'
UPDATE_TITLE = 'Tolvane'
UPDATE_VERSION = '99.0.0'
QUESTION_TITLE = 'Stop?'
# The panel's question.
REPORT_ENTRY = 'Report a problem…'
REPORT_TITLE = 'Report a problem'
# The roles of dialogs and message boxes, and of the settings' tabs.
DIALOG_ROLES = ('dialog', 'alert', 'file chooser')
TAB_ROLES = ('page tab',)


def shown_windows(look, title):
    """The shown windows, dialogs and message boxes titled `title`."""
    return look.find(flows.WINDOW_ROLES + DIALOG_ROLES, name=title)


def wait_window(computer, title, what):
    """The index of the shown window (or message box) titled `title`."""
    return computer.wait_for(what, lambda look: shown_windows(look, title))[0]['window']


def open_password_dialog(computer):
    """Settings…, its Profile tab, "Change" beside the password."""
    flows.panel_menu(computer, 'Settings…')
    window = wait_window(computer, SETTINGS_TITLE, 'the settings window')
    tab = computer.wait_part('the profile tab', name=PROFILE_TAB, role=TAB_ROLES, window=window)
    flows.click(computer, tab)
    caption = computer.wait_part('the password\'s caption', name=PASSWORD_CAPTION,
                                 window=window)
    buttons = computer.wait_for('the password\'s button', lambda look: look.find(
        flows.BUTTON_ROLES, name=rows_session.CHANGE_FOLDER, window=window))
    button = min(buttons, key=lambda part: abs(part.centre[1] - caption.centre[1]))
    flows.click(computer, button)
    wait_window(computer, PASSWORD_TITLE, 'the password dialog')
    return (PASSWORD_TITLE, SETTINGS_TITLE)


def open_update_question(computer):
    """The local service offers an update whose signature never ends;
    "Check for updates…" from the panel's menu; Escape on the updater's
    window, busy downloading, asks whether to stop."""
    computer.service.control('POST', '/updates/offer', {
        'version': UPDATE_VERSION, 'text': 'an update never ready', 'endless': 'signature'})
    flows.panel_menu(computer, UPDATE_ENTRY)
    computer.wait_part('the updater\'s window', role=DIALOG_ROLES, name=UPDATE_TITLE)
    computer.desktop.shot('%s-updater' % computer.label)
    computer.desktop.key('Escape')
    wait_window(computer, QUESTION_TITLE, 'the updater\'s question')
    return (QUESTION_TITLE,)


def open_report_question(computer):
    """"Report a problem…" from the panel's menu: the panel asks what went wrong."""
    flows.panel_menu(computer, REPORT_ENTRY)
    wait_window(computer, REPORT_TITLE, 'the panel\'s question')
    return (REPORT_TITLE,)


def expect_no_dialog(computer, titles, end):
    """Once the login window shows, none of the dialogs of `titles` nor any
    other dialog is left on the screen, and the client still answers."""
    look = computer.look()
    left = look.find(DIALOG_ROLES) + [part for title in titles
                                      for part in shown_windows(look, title)]
    if left:
        computer.desktop.shot('%s-dialog-left-after-%s' % (computer.label, end))
        raise Failure('%s: after the %s a dialog is left: %s'
                      % (computer.label, end, '; '.join(part.words() for part in left)))
    if not computer.alive():
        raise Failure('%s: the client ended after the %s; stderr: %s'
                      % (computer.label, end, computer.stderr()))


def ends_under_dialog_row(opener):
    """The row of one kind of dialog: opened, then the sign-out asked by a
    later start (`Tolvane --sign-out`); signed in again, opened again, then
    the account removed on the service."""
    def row(run):
        scene = rows.Scene(run, ['ada'])
        ada = scene['ada']
        person = rows_session.signed_in_person(run, scene, 'ada', 'Ada Lovelace')
        titles = opener(ada)
        ada.desktop.shot('ada-dialog-before-sign-out')
        ada.hand_over('--sign-out')
        rows_session.login_fields(ada)
        ada.desktop.shot('ada-signed-out-under-dialog')
        expect_no_dialog(ada, titles, 'sign-out')
        ada.wait_for('the end of the session on the service',
                     lambda look: not record.sessions(scene.service, person.user_id))

        flows.log_in(ada, person, typed=False)
        flows.signed_in(ada)
        titles = opener(ada)
        ada.desktop.shot('ada-dialog-before-removal')
        scene.service.control('POST', '/accounts/%s/remove' % person.login)
        rows_network.wait_says_why(ada)
        ada.desktop.shot('ada-removed-under-dialog')
        expect_no_dialog(ada, titles, 'removal of the account')
        scene.finish()
    return row


def table():
    """This file's rows, as row_table.table() lists them."""
    return [
        ('session.ends_under_password_dialog', rows.NEEDS,
         ends_under_dialog_row(open_password_dialog)),
        ('session.ends_under_update_question', rows.NEEDS,
         ends_under_dialog_row(open_update_question)),
        ('session.ends_under_panel_question', rows.NEEDS,
         ends_under_dialog_row(open_report_question)),
    ]
