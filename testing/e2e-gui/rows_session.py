"""The session rows: signing out and back in, the settings window's download
folder, and the file manager's menu entry. Each row checks the bytes on disk,
the service's record and the screen."""
import os
import time

import checks
import file_manager
import flows
import harness
import record
import rows
import rows_sending as sending
from computers import Person
from harness import Failure

# How long the login window is watched after a sign-out for a sign-in nobody
# asked for.
UNASKED_WATCH = 4


def signed_in_person(run, scene, label, name):
    """A person whose account the service opened, signed in on `label`'s computer
    through the login window (the login saved); the person."""
    computer = scene[label]
    person = Person(run, label, name)
    person.user_id = scene.service.create_account(person.login, person.password, person.name)
    computer.start()
    flows.through_introduction(computer)
    flows.log_in(computer, person)
    flows.signed_in(computer)
    rows.expect_saved_login(computer, person)
    return person


def login_fields(computer):
    """The shown login window's (address, password) fields."""
    window = flows.window_with(computer, 'the log-in form', lambda look, window: len(
        flows.fields(look, window)) == 2)
    return flows.fields(computer.look(), window)[:2]


def sign_out_row(run):
    """Ada signs out from the tray panel's menu: the service ends her session and
    the login window shows with her saved login filled in, signing in only when
    she asks; Return signs her back in and the client sits in the tray again."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    person = signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    if not record.sessions(scene.service, person.user_id):
        raise Failure('ada: the service holds no session after the sign-in')
    since = time.time()
    flows.panel_menu(ada, 'Sign out')
    address, _ = login_fields(ada)
    ada.desktop.shot('ada-signed-out')
    if (address['text'] or '').strip() != person.login:
        raise Failure('ada: the login window after the sign-out holds the address %r, not %r'
                      % (address['text'], person.login))
    # The password field tells assistive tools nothing of its text: the
    # sign-in below without typing shows the saved password was filled in.
    ada.wait_for('the end of the session on the service',
                 lambda look: not record.sessions(scene.service, person.user_id))
    # Nobody asked to sign in: the window stays and the service opens nothing.
    end = time.monotonic() + UNASKED_WATCH
    while time.monotonic() < end:
        if record.new_session(scene.service, person.user_id, since):
            raise Failure('ada: the client signed in by itself after the sign-out')
        if not ada.look().find(name=flows.LOG_IN_TAB):
            ada.desktop.shot('ada-login-window-gone')
            raise Failure('ada: the login window went although nobody signed in')
        time.sleep(0.5)
    rows.expect_saved_login(ada, person)
    flows.log_in(ada, person, typed=False)
    flows.signed_in(ada)
    ada.wait_for('the new session on the service',
                 lambda look: record.new_session(scene.service, person.user_id, since))
    rows.expect_tray_look(ada, ('white',), 'once signed in again')
    flows.open_panel(ada)
    scene.finish()


SETTINGS_TITLE = 'Tolvane settings'
CHANGE_FOLDER = 'Change'
FOLDER_DIALOG_TITLE = 'Choose the folder where Tolvane saves received files'


def choose_download_folder(computer, folder):
    """The settings window from the tray panel's menu, its "Change" beside the
    download folder; the folder dialog opens in the folder used now; the new
    folder's path typed into it, Return; the window shows the new folder and
    is closed with Escape."""
    flows.panel_menu(computer, 'Settings…')
    window = computer.wait_for('the settings window', lambda look: [
        look.window(SETTINGS_TITLE)] if look.window(SETTINGS_TITLE) is not None else None)[0]
    computer.desktop.shot('%s-settings' % computer.label)
    change = computer.wait_part('the download folder\'s button', name=CHANGE_FOLDER,
                                role=flows.BUTTON_ROLES, window=window)
    flows.click(computer, change)
    dialog = computer.wait_for('the folder dialog', lambda look: [
        look.window(FOLDER_DIALOG_TITLE)] if look.window(FOLDER_DIALOG_TITLE) is not None
        else None)[0]
    computer.wait_for('the folder dialog in the download folder used now', lambda look: [
        part for part in look.find(window=dialog) if computer.download in part.words()])
    # The dialog's name field has the focus; the path ends with "/" so that
    # the empty folder offers no completion that would take the Return.
    fields = computer.look().find(flows.FIELD_ROLES, window=dialog)
    if fields:
        flows.click(computer, sorted(fields, key=lambda part: part['box'][1])[-1])
    computer.desktop.key('ctrl+a')
    computer.desktop.type(folder.rstrip('/') + '/')
    computer.desktop.shot('%s-folder-dialog' % computer.label)
    computer.desktop.key('Return')
    computer.wait_for('the new download folder in the settings window', lambda look: look.window(
        FOLDER_DIALOG_TITLE) is None and any(
            part['description'] == folder or folder in part.words()
            for part in look.find(window=window)))
    computer.desktop.shot('%s-settings-new-folder' % computer.label)
    computer.desktop.key('Escape')
    computer.wait_for('the end of the settings window',
                      lambda look: look.window(SETTINGS_TITLE) is None)


def settings_text(computer):
    text = ''
    for top, _, names in os.walk(computer.config):
        for name in names:
            if name.endswith(('.conf', '.ini')):
                with open(os.path.join(top, name), encoding='utf-8', errors='replace') as f:
                    text += f.read()
    return text


def download_folder_row(run):
    """Ada chooses another download folder in the settings window (from the
    tray panel's menu); a transfer that then arrives lands there byte for
    byte, and nothing in the folder she left."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    person = signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    carol = harness.Account(scene.service, 'carol')
    sender = scene.driver('carol', carol)
    folder = run.folder('ada', 'home', 'Received files')
    choose_download_folder(ada, folder)
    left_folder, ada.download = ada.download, folder
    # The tray panel, left open by the settings window, closed by its icon:
    # the transfer arrives while nothing of the client shows.
    ada.desktop.click_box(ada.tray_icon())
    ada.wait_for('the tray panel to close', lambda look: not look.find(name=flows.PANEL_TAB))
    sources = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    sid = sender.ok('send', to=person.login, files=sources, message='for Ada')['id']
    if not sid:
        raise Failure('the driver refused the send')
    flows.accept_popup(ada, '%s wants to send you %d files' % (carol.name, len(sources)))
    sender.wait(sid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree(sources, folder, rows.FINISH_WAIT)
    rows.expect_received_record(scene.service, carol.user_id, person.user_id)
    left = os.listdir(left_folder)
    if left:
        raise Failure('ada: the download folder she left holds %s' % left)
    ada.desktop.shot('ada-received-in-new-folder')
    scene.finish(sources, receivers=[ada])
    if folder not in settings_text(ada):
        raise Failure('ada: the settings file does not keep the download folder %s' % folder)


RECIPIENT_FIELD = 'Name or e-mail address'
SEND_BUTTON = 'Send'


def send_to_person(computer, person):
    """In the shown send view: the person's address typed into the recipient
    field, Return once the service's answer offers them, then the Send button."""
    field = computer.wait_part('the recipient field', name=RECIPIENT_FIELD,
                               role=flows.FIELD_ROLES)
    flows.click(computer, field)
    computer.desktop.type(person.login)
    computer.wait_for('%s offered as recipient' % person.login, lambda look: [
        part for part in look.find(contains=person.name) + look.find(contains=person.login)
        if part['role'] not in flows.FIELD_ROLES])
    computer.desktop.key('Return')
    computer.desktop.shot('%s-recipient-chosen' % computer.label)
    send = computer.wait_part('the send button', name=SEND_BUTTON, role=flows.BUTTON_ROLES)
    flows.click(computer, send)
    computer.wait_for('the end of the send view',
                      lambda look: not look.find(name=RECIPIENT_FIELD))
    computer.desktop.shot('%s-sent' % computer.label)


def file_manager_row(run):
    """Ada selects a folder and a file in Nautilus and chooses "Send with
    Tolvane" from their menu: the entry starts the client with them, which
    hands them to her running client; its send view shows them, she sends them
    to Bob (an engine of the test driver), who accepts, and they arrive byte
    for byte."""
    import cases
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    person = signed_in_person(run, scene, 'ada', 'Ada Lovelace')
    bob = harness.Account(scene.service, 'bob')
    receiver = scene.driver('bob', bob)
    # Outside the computers' folders, which must hold no copy but the received one.
    outbox = run.folder('shared', 'Outbox')
    sources = checks.make_tree(outbox, rows.SMALL, run.row)
    before = checks.digest_sources(sources)
    nautilus = file_manager.FileManager(ada, outbox).start()
    try:
        nautilus.choose_for_everything(file_manager.SEND_ENTRY)
        ada.wait_part('the files from the file manager in the send view',
                      contains=sending.summary_of(sources))
        ada.desktop.shot('ada-files-from-file-manager')
        if record.transactions(scene.service, sender_id=person.user_id):
            raise Failure('the service holds a transfer before Ada sent it')
        send_to_person(ada, bob)
    finally:
        nautilus.quit()
    rid, offered = cases.incoming(receiver)
    receiver.ok('accept', id=rid)
    receiver.wait(rid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree(sources, receiver.download, rows.FINISH_WAIT)
    rows.expect_received_record(scene.service, person.user_id, bob.user_id)
    if checks.digest_sources(sources) != before:
        raise Failure('the sent files changed on Ada\'s disk')
    ada.desktop.shot('ada-sent-from-file-manager')
    scene.finish(sources, receivers=[receiver])


def table():
    """This file's rows, as row_table.table() lists them."""
    return [
        ('session.sign_out_and_back_in', rows.NEEDS, sign_out_row),
        ('session.download_folder_from_settings', rows.NEEDS + [rows.need_driver],
         download_folder_row),
        ('file_manager.nautilus_send_with_tolvane',
         rows.NEEDS + [rows.need_driver, file_manager.need_nautilus,
                       rows.need_unsanitized('the sanitizer runtime cannot load in Nautilus',
                                             'address')],
         file_manager_row),
    ]
