"""The sending rows: files and folders dragged onto the send view and sent to a
person or to one's own other device, a transfer arriving while the client
runs, a link from the Link page, an item's pause, resume and cancel buttons,
and a client killed in the middle of a transfer. Every row checks the bytes on
disk, the service's record and the screen."""
import json
import os
import shutil
import subprocess
import time

import checks
import flows
import harness
import netns
import record
import rows
from computers import Person
from harness import Failure

DROP_SOURCE = os.environ.get('TOLVANE_DROP_SOURCE') or os.path.join(
    harness.BUILD_DIR, 'testing', 'e2e-gui', 'tolvane-drop-source')

# Texts the client shows (its own constants, as a person reads them).
DROP_AREA = 'Drop files here'
SEARCH_FIELD = 'Name or e-mail address'
MESSAGE_FIELD = 'Add a message'
SEND_BUTTON = 'Send'
LINK_TAB = 'Link'
LINK_BUTTON = 'Create the link'
LINKS_TAB = 'Links'
COPY_BUTTON = 'Copy the address'
LINK_READY = 'Link ready'
# The name a link of several files goes by.
LINK_NAME = '%d files.zip'
ACCEPT_BUTTON = 'Accept'
PAUSE_BUTTON = 'Pause'
RESUME_BUTTON = 'Resume'
CANCEL_BUTTON = 'Cancel'


class Starting(str):
    """A status picture's words that a tool tip starts with (the rest names
    a place, such as the folder a received file went to)."""


# A transfer's status picture, by its tool tip: a finished one says which
# way it went, and where a received one is.
SENT = 'Sent'
RECEIVED_IN = Starting('Received in ')
RECEIVED_ELSEWHERE = 'Received on another device'
DONE = (SENT, RECEIVED_IN, RECEIVED_ELSEWHERE)
CANCELED = 'Canceled'
WAITING = 'Waiting to be accepted'
UNDER_WAY = ('Receiving', 'Sending', 'Accepted, starting')
# Where the engine keeps its device's identifier, in its data folder.
DEVICE_FILE = 'device.uuid'
# The send view's summary line starts with what is listed: folders apart
# from files ("1 folder and 1 file, 3 MB").


def summary_of(paths):
    """The start of the send view's summary line for `paths`."""
    folders = sum(1 for path in paths if os.path.isdir(path))
    files = len(paths) - folders
    folder_part = '1 folder' if folders == 1 else '%d folders' % folders
    file_part = '1 file' if files == 1 else '%d files' % files
    if not folders:
        return file_part + ', '
    if not files:
        return folder_part + ', '
    return '%s and %s, ' % (folder_part, file_part)

# The notice of a transfer that ended, and what its log line starts with.
TRANSFER_DONE = 'Transfer done'
RECEIVED_NOTICE = '%s from %s arrived in %s.'
NOTICE_LOG = 'TransactionListView: transaction '
POPUP_SENTENCE = '%s wants to send you %s'

# The service's statuses of a transaction, by the wire's names.
STATUS = harness.WIRE.table['codes']['transaction_status']
# The bytes of the large file of the rows that interrupt a transfer, and the
# rate of their network namespace's loopback: long enough to click in the middle.
SLOW_SIZE = 40 << 20
SLOW_RATE = '16mbit'


def need_drop_source():
    if not os.path.exists(DROP_SOURCE):
        return 'the drop source is not built (%s)' % os.path.relpath(DROP_SOURCE,
                                                                     harness.SOURCE_DIR)
    return None


def need_namespaces():
    return netns.available()


# --- the helpers of the rows ---------------------------------------------------------------


class DropSource:
    """A small window of the test holding files to drag, the way a file manager
    holds them; it says what the drop target did with each drag."""

    def __init__(self, run, desktop, paths, place=(40, 460)):
        self.run = run
        self.desktop = desktop
        self.title = 'Files to drag %d' % len(run.processes)
        env = dict(desktop.env, QT_QPA_PLATFORM='xcb')
        self.process = run.spawn([DROP_SOURCE, self.title] + list(paths), env=env,
                                 stdout=subprocess.PIPE,
                                 log=run.path('desktop', 'drop-source.log'))
        line = harness.read_line(self.process.stdout, harness.patience(harness.START_TIMEOUT))
        if line.strip() != 'shown':
            raise Failure('the drop source did not start (%s)'
                          % harness.tail(run.path('desktop', 'drop-source.log')))
        end = harness.until(harness.START_TIMEOUT)
        self.window = None
        while self.window is None:
            found = desktop.windows(['--name', self.title])
            if found:
                self.window = found[0]
            elif time.monotonic() > end:
                raise Failure('the drop source shows no window')
            else:
                time.sleep(0.2)
        desktop.xdotool('windowmove', '--sync', self.window, *place)

    def centre(self):
        x, y, w, h = self.desktop.geometry(self.window)
        return x + w // 2, y + h // 2

    def drag_to(self, point):
        """Drags the files onto `point`; fails unless the target took them."""
        self.desktop.drag(self.centre(), point)
        answer = harness.read_line(self.process.stdout, 30).strip()
        if answer not in ('dropped copy', 'dropped move', 'dropped link'):
            self.desktop.shot('drop-refused')
            raise Failure('the drop target did not take the files (%r)' % answer)


def person_with_account(scene, label, name):
    person = Person(scene.run, label, name)
    person.user_id = scene.service.create_account(person.login, person.password, person.name)
    return person


def signed_in(computer, person):
    """The first start: the introduction, the login window, the tray."""
    computer.start()
    flows.through_introduction(computer)
    flows.log_in(computer, person)
    flows.signed_in(computer)


def show_panel(computer):
    """The tray panel on the screen (a click on the tray icon unless it shows)."""
    if not computer.look().find(name=flows.PANEL_TAB):
        flows.open_panel(computer)


def open_send_view(computer, drop_source):
    """The tray panel's send button opens the send view; the files are dragged
    from `drop_source` onto its drop area and listed in its summary."""
    show_panel(computer)
    button = computer.wait_part('the panel\'s send button', name=flows.PANEL_SEND,
                                role=flows.BUTTON_ROLES)
    flows.click(computer, button)
    area = computer.wait_part('the send view\'s drop area', name=DROP_AREA)
    computer.desktop.shot('%s-send-view' % computer.label)
    drop_source.drag_to(area.centre)


def wait_summary(computer, paths):
    computer.wait_part('the dropped files in the send view', contains=summary_of(paths))
    computer.desktop.shot('%s-files-dropped' % computer.label)


def choose_person(computer, person):
    """The address typed into the recipient search, the person offered, Return."""
    field = computer.wait_part('the recipient search', name=SEARCH_FIELD,
                               role=flows.FIELD_ROLES)
    flows.click(computer, field)
    computer.desktop.type(person.login)
    computer.wait_for('%s offered' % person.login, lambda look: [
        part for part in look.find(contains=person.name) + look.find(contains=person.login)
        if part['role'] not in flows.FIELD_ROLES])
    computer.desktop.key('Return')
    computer.desktop.shot('%s-recipient-chosen' % computer.label)


def recipient_entries(look):
    """The names the recipient list offers: labels below the search field and
    above the message field."""
    search = look.find(flows.FIELD_ROLES, name=SEARCH_FIELD)
    note = look.find(flows.FIELD_ROLES, name=MESSAGE_FIELD)
    if not search or not note:
        return []
    top = search[0]['box'][1] + search[0]['box'][3]
    bottom = note[0]['box'][1]
    return [part for part in look.find(role='label')
            if top <= part['box'][1] and part['box'][1] + part['box'][3] <= bottom
            and part['name']]


def press_send(computer, name=SEND_BUTTON):
    button = computer.wait_part('the send view\'s "%s" button' % name, name=name,
                                role=flows.BUTTON_ROLES)
    flows.click(computer, button)
    computer.wait_for('the end of the send view',
                      lambda look: not look.find(name=DROP_AREA) and not look.find(
                          contains=summary_of(['x'])) and not look.find(name=name,
                                                                       role=flows.BUTTON_ROLES))


def says(part, status):
    """Whether the part's description is `status` (or starts with it, for a
    `Starting` one)."""
    description = part.get('description') or ''
    return description.startswith(status) if isinstance(status, Starting) else (
        description == status)


def described(look, statuses):
    """The shown parts whose description says one of `statuses`."""
    statuses = (statuses,) if isinstance(statuses, str) else statuses
    return [part for part in look.find() if any(says(part, status) for status in statuses)]


def wait_item(computer, statuses, what, timeout=None):
    """A transfer in the panel's list whose status picture says one of `statuses`."""
    timeout = timeout or rows.FINISH_WAIT

    def found(look):
        if not look.find(name=flows.PANEL_TAB):
            return None
        return described(look, statuses)
    show_panel(computer)
    try:
        return computer.wait_for(what, found, timeout)[0]
    except Failure:
        show_panel(computer)
        return computer.wait_for(what, found, 20)[0]


def said_notices(computer):
    """The notices of transfers' ends the client showed, from its logs:
    ['title: text']."""
    said = []
    for name in sorted(os.listdir(computer.logs)):
        if not name.startswith(('client', 'engine')):
            continue
        with open(os.path.join(computer.logs, name), encoding='utf-8', errors='replace') as f:
            for line in f:
                if NOTICE_LOG in line:
                    said.append(line.split(NOTICE_LOG, 1)[1].split(': ', 1)[-1].strip())
    return said


def only_transaction(service, **query):
    """The one transaction of the service's record that matches `query`."""
    found = record.transactions(service, **query)
    if len(found) != 1:
        raise Failure('the service holds %d transactions for %s, not 1: %s'
                      % (len(found), query, found))
    return found[0]


def stored_record(service, server_id):
    row = service.transaction(server_id) or {}
    return json.loads(row.get('record') or '{}')


def slow_namespace(scene):
    """A network namespace whose loopback carries SLOW_RATE, reaching the service
    through its forwarder: the clients and the driver in it meet on its loopback."""
    hosts = netns.Hosts(scene.run)
    name = hosts.host('g')
    subprocess.run(['ip', 'netns', 'exec', name, 'tc', 'qdisc', 'change', 'dev', 'lo', 'root',
                    'tbf', 'rate', SLOW_RATE, 'burst', '256kb', 'latency', '200ms'], check=True,
                   stdout=subprocess.DEVNULL, timeout=30)
    hosts.forward(name, scene.service.ports)
    return name


def computer_in(scene, label, namespace):
    return scene.computer(label, netns=namespace)


def driver_in(scene, label, account, namespace):
    engine = harness.Engine(scene.run, scene.service, label, netns=namespace,
                            env={'TOLVANE_LOCAL_ADDRESS': '127.0.0.1'}).start()
    engine.login(account)
    scene.engines.append(engine)
    return engine


def slow_receiver(run):
    """On the slow road: Bob's computer signed in, and Carol, an engine of the
    test driver, beside him; (scene, computer, Bob, Carol's account, her driver)."""
    scene = rows.Scene(run, [])
    space = slow_namespace(scene)
    computer = computer_in(scene, 'bob', space)
    robert = person_with_account(scene, 'bob', 'Bob Ståhl')
    carol = harness.Account(scene.service, 'carol')
    sender = driver_in(scene, 'carol', carol, space)
    signed_in(computer, robert)
    return scene, computer, robert, carol, sender


def slow_sources(run):
    """A folder of small files and one large file."""
    return checks.make_tree(run.folder('source'), SLOW_SIZE, run.row)


def only_whole_files(sources, folder):
    """Every file in the download folder is one of the sent files, whole."""
    sent = set()
    for source in sources:
        if os.path.isdir(source):
            sent.update(checks.digest_tree(source).values())
        else:
            sent.add(harness.sha256_file(source))
    for relative, digest in checks.digest_tree(folder).items():
        if digest not in sent:
            raise Failure('a file that is not one of the sent ones, whole, is in the download '
                          'folder: %s' % relative)


# --- the rows ----------------------------------------------------------------------------


def drop_to_person_row(run):
    """Ada drags a folder and a file from a window onto the send view, types
    Bob's address, Return, and sends; Bob's client, running, shows the
    incoming-transfer popup, its OK takes them; both lists show the transfer
    done and the tree arrives byte for byte."""
    scene = rows.Scene(run, ['ada', 'bob'])
    ada, bob = scene['ada'], scene['bob']
    alice = person_with_account(scene, 'ada', 'Ada Lovelace')
    robert = person_with_account(scene, 'bob', 'Bob Ståhl')
    sources = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    before = checks.digest_sources(sources)
    signed_in(bob, robert)
    signed_in(ada, alice)
    drop = DropSource(run, ada.desktop, sources)
    open_send_view(ada, drop)
    wait_summary(ada, sources)
    if record.transactions(scene.service, sender_id=alice.user_id):
        raise Failure('the service holds a transfer before the send button was pressed')
    choose_person(ada, robert)
    press_send(ada)
    wait_item(ada, (WAITING,) + UNDER_WAY + DONE, 'the sent transfer in Ada\'s list')
    ada.desktop.shot('ada-sent')
    flows.accept_popup(bob, POPUP_SENTENCE % (alice.name, '%d files' % len(sources)))
    rows.wait_tree(sources, bob.download, rows.FINISH_WAIT)
    found = only_transaction(scene.service, sender_id=alice.user_id)
    if found['recipient_id'] != robert.user_id:
        raise Failure('the service holds the transfer for %s, not Bob' % found['recipient_id'])
    record.wait_status(scene.service, found['id'], rows.FINISHED_STATUSES, 60)
    wait_item(bob, DONE, 'the received transfer done in Bob\'s list')
    bob.desktop.shot('bob-received')
    wait_item(ada, DONE, 'the sent transfer done in Ada\'s list')
    ada.desktop.shot('ada-done')
    if checks.digest_sources(sources) != before:
        raise Failure('the sent files changed')
    scene.finish(sources, receivers=[bob])


def arriving_row(run):
    """While Bob's client runs, someone (the test driver) sends him a folder and
    a file: the popup asks; Bob puts it off with "Later", so nothing arrives;
    the transfer waits in his list with its accept button, a click on it takes
    it, and it finishes there and on the sender's side."""
    scene = rows.Scene(run, ['bob'])
    bob = scene['bob']
    robert = person_with_account(scene, 'bob', 'Bob Ståhl')
    carol = harness.Account(scene.service, 'carol')
    sender = scene.driver('carol', carol)
    signed_in(bob, robert)
    sources = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    sid = sender.ok('send', to=robert.login, files=sources, message='for Bob')['id']
    sentence = POPUP_SENTENCE % (carol.name, '%d files' % len(sources))
    bob.wait_part('the incoming-transfer popup', contains=sentence)
    bob.desktop.shot('bob-incoming-popup')
    flows.click_popup_button(bob, sentence, flows.POPUP_LATER)
    bob.wait_for('the popup to close', lambda look: not look.find(contains=sentence))
    show_panel(bob)
    accept = bob.wait_part('the transfer\'s accept button in the list', name=ACCEPT_BUTTON,
                           role=flows.BUTTON_ROLES)
    bob.desktop.shot('bob-waiting-in-list')
    if os.listdir(bob.download):
        raise Failure('files arrived before Bob accepted: %s' % os.listdir(bob.download))
    waiting = sender.record(sid) or {}
    server_id = waiting.get('server_id')
    if waiting.get('state') != 'waiting_acceptance':
        raise Failure('the sender holds the put-off transfer as %s' % waiting)
    if not server_id or (scene.service.transaction(server_id) or {}).get('status') != \
            STATUS['created']:
        raise Failure('the service does not hold the transfer as waiting: %s'
                      % scene.service.transaction(server_id or ''))
    flows.click(bob, accept)
    sender.wait(sid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree(sources, bob.download, rows.FINISH_WAIT)
    record.wait_status(scene.service, server_id, rows.FINISHED_STATUSES, 60)
    wait_item(bob, DONE, 'the accepted transfer done in Bob\'s list')
    bob.desktop.shot('bob-accepted-in-list')
    scene.finish(sources, receivers=[bob])


def link_page_row(run):
    """Ada drags two files onto the send view, turns to its Link page and
    creates the link; the link list shows it; its copy button puts its address
    on the clipboard (read with xclip), and what that address downloads is the
    two files, byte for byte."""
    if not shutil.which('bsdtar'):
        raise harness.Skip('not installed: bsdtar (scripts/setup installs it)')
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    alice = person_with_account(scene, 'ada', 'Ada Lovelace')
    tree = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    files = [os.path.join(tree[0], 'a', 'one.bin'), tree[1]]
    signed_in(ada, alice)
    drop = DropSource(run, ada.desktop, files)
    open_send_view(ada, drop)
    wait_summary(ada, files)
    flows.click(ada, ada.wait_part('the send view\'s Link page', name=LINK_TAB))
    ada.desktop.shot('ada-link-page')
    press_send(ada, LINK_BUTTON)
    # Once uploaded, the client says so in a notice over the panel's tabs
    # (it stays while the pointer rests on it); a click puts it away.
    notice = ada.wait_part('the notice of the ready link', contains=LINK_READY,
                           timeout=rows.FINISH_WAIT)
    ada.desktop.shot('ada-link-ready')
    flows.click(ada, notice)
    ada.wait_for('the end of the notice', lambda look: not look.find(contains=LINK_READY))
    show_panel(ada)
    flows.click(ada, ada.wait_part('the panel\'s Links tab', name=LINKS_TAB))
    # The row shows its buttons while the pointer is on it.
    row = ada.wait_part('the link in the list', contains=LINK_NAME % len(files),
                        timeout=rows.FINISH_WAIT)
    ada.desktop.shot('ada-link-listed')
    ada.desktop.point(*row.centre)
    copy = ada.wait_part('the link\'s copy button', name=COPY_BUTTON, role=flows.BUTTON_ROLES)
    ada.desktop.shot('ada-link-buttons')
    made = only_transaction(scene.service, sender_id=alice.user_id)
    record.wait_status(scene.service, made['id'], rows.FINISHED_STATUSES, rows.FINISH_WAIT)
    # The address the client put there when the link was ready goes first, so
    # the one read below comes from the button.
    subprocess.run(['xclip', '-selection', 'clipboard', '-i', '/dev/null'],
                   env=ada.desktop.env, timeout=20, check=True)
    flows.click(ada, copy)
    address = ada.wait_for('the link\'s address on the clipboard',
                           lambda look: '/l/' in ada.desktop.clipboard()
                           and ada.desktop.clipboard().strip())
    ada.desktop.shot('ada-link-copied')
    if address != stored_record(scene.service, made['id']).get('text_c'):
        raise Failure('the clipboard holds %r, the service the link %r' % (
            address, stored_record(scene.service, made['id']).get('text_c')))
    checks.expect_link_gives(run, address, files)
    scene.finish()


def own_device_row(run):
    """Ada is signed in on two computers. On the first she drags a file onto the
    send view, picks her other device in the recipient list and sends; the
    send names that device to the service, and the other computer takes it by
    itself (nobody is asked there): it arrives byte for byte and both lists
    show it done."""
    scene = rows.Scene(run, ['ada', 'ada2'])
    first, second = scene['ada'], scene['ada2']
    alice = person_with_account(scene, 'ada', 'Ada Lovelace')
    tree = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    sources = [tree[1]]
    signed_in(second, alice)
    signed_in(first, alice)
    devices = record.devices(scene.service, alice.user_id)
    with open(os.path.join(second.data, DEVICE_FILE), encoding='ascii') as f:
        other = f.read().strip()
    if len(devices) != 2 or other not in {device['id'] for device in devices}:
        raise Failure('the service holds the devices %s of Ada, not hers two (the other: %s)'
                      % (devices, other))
    drop = DropSource(run, first.desktop, sources)
    open_send_view(first, drop)
    first.wait_part('the dropped file in the send view', contains=os.path.basename(tree[1]))
    # The recipient list offers the account's other device (this one it
    # leaves out): the one entry between the search and the message fields.
    offered = first.wait_for('the other device in the recipient list',
                             lambda look: recipient_entries(look))
    first.desktop.shot('ada-own-device-offered')
    if len(offered) != 1:
        raise Failure('the recipient list offers %s, not the one other device'
                      % [part['name'] for part in offered])
    flows.click(first, offered[0])
    scene.service.control('DELETE', '/requests')
    press_send(first)
    found = only_transaction(scene.service, sender_id=alice.user_id)
    popup = POPUP_SENTENCE % (alice.name, os.path.basename(tree[1]))
    want = checks.digest_sources(sources)

    def arrived(_):
        try:
            return checks.digest_tree(second.download) == want
        except (Failure, OSError):
            return False
    # Nobody clicks: the chosen device takes it, and a popup that asked
    # while the offer named no device yet goes by itself.
    second.wait_for('the send arriving by itself', arrived, rows.FINISH_WAIT)
    second.wait_for('no popup asking on the device that took the send',
                    lambda look: not look.find(contains=popup))
    record.wait_status(scene.service, found['id'], rows.FINISHED_STATUSES, 60)
    wait_item(second, DONE, 'the received transfer done on the other device')
    second.desktop.shot('ada2-received')
    # The end is said in the receiver's words there (the notice goes by in a
    # moment: its log line is read).
    said = said_notices(second)
    received = TRANSFER_DONE + ': ' + RECEIVED_NOTICE % (os.path.basename(tree[1]), alice.name,
                                                         second.download)
    if received not in said:
        raise Failure('the device that took the send did not say %r; it said %s'
                      % (received, said))
    wait_item(first, DONE, 'the sent transfer done on the first device')
    first.desktop.shot('ada-own-device-done')
    if os.listdir(first.download):
        raise Failure('the sending device received files too: %s' % os.listdir(first.download))
    named = [request for request in scene.service.control('GET', '/requests')
             if 'recipient_device_id' in request.get('body', '') and other in request['body']]
    taken_by = stored_record(scene.service, found['id']).get('recipient_device_id')
    if not named or taken_by != other:
        raise Failure('the send did not name the chosen device %s to the service (the '
                      'record ended on %s)' % (other, taken_by))
    scene.finish(sources, receivers=[second])


def pause_resume_cancel_row(run):
    """Someone (the test driver) sends Bob a large file; he takes it in the
    popup. In the middle his list's Pause button stops it (the sender's record
    and the service's say so and nothing more arrives), Resume goes on, Cancel
    ends it for both sides and the service, leaving only whole files."""
    scene, bob, robert, carol, sender = slow_receiver(run)
    sources = slow_sources(run)
    sid = sender.ok('send', to=robert.login, files=sources, message='large')['id']
    flows.accept_popup(bob, POPUP_SENTENCE % (carol.name, '%d files' % len(sources)))
    sender.wait_progress(sid, 0.05, 90)
    server_id = sender.record(sid).get('server_id')
    pause = wait_item_button(bob, PAUSE_BUTTON)
    flows.click(bob, pause)
    wait_item_button(bob, RESUME_BUTTON)
    bob.desktop.shot('bob-paused')
    paused = expect_paused(scene, sender, sid)
    resume = wait_item_button(bob, RESUME_BUTTON)
    flows.click(bob, resume)
    wait_item_button(bob, PAUSE_BUTTON)
    bob.desktop.shot('bob-resumed')
    end = harness.until(90)
    while float(sender.record(sid).get('progress') or 0) <= paused + 0.02:
        if time.monotonic() > end:
            raise Failure('the transfer did not go on after Resume: %s' % sender.record(sid))
        time.sleep(0.5)
    cancel = wait_item_button(bob, CANCEL_BUTTON)
    flows.click(bob, cancel)
    wait_item(bob, CANCELED, 'the canceled transfer in Bob\'s list', 60)
    bob.desktop.shot('bob-canceled')
    sender.wait(sid, 'canceled', 60)
    record.wait_status(scene.service, server_id, (STATUS['canceled'],), 60)
    only_whole_files(sources, bob.download)
    scene.finish()


def wait_item_button(computer, name):
    show_panel(computer)
    return computer.wait_part('the transfer\'s "%s" button' % name, name=name,
                              role=flows.BUTTON_ROLES)


def expect_paused(scene, sender, sid):
    """The sender's record and the service's say the transfer is paused, and
    it stays where it is; the progress it stopped at."""
    end = harness.until(60)
    while True:
        now = sender.record(sid) or {}
        stored = stored_record(scene.service, now.get('server_id'))
        if now.get('state') == 'paused' and stored.get('flag_3') is True:
            break
        if now.get('state') in harness.FINAL_STATES or time.monotonic() > end:
            raise Failure('the sender holds the paused transfer as %s, the service as status %s '
                          'with pause flag %s' % (now.get('state'), stored.get('status'),
                                                  stored.get('flag_3')))
        time.sleep(0.5)
    if stored.get('status') != STATUS['accepted']:
        raise Failure('the service holds the paused transfer as %s, not accepted'
                      % stored.get('status'))
    before = float(now.get('progress') or 0)
    time.sleep(3)
    after = float((sender.record(sid) or {}).get('progress') or 0)
    if after - before > 0.02:
        raise Failure('a paused transfer went on: progress %.2f -> %.2f' % (before, after))
    return after


def kill9_row(run):
    """Someone (the test driver) sends Bob a large folder and file; he takes
    them. In the middle his client is killed (SIGKILL) and started again: it
    signs in by itself with the saved login, the transfer goes on where it was
    and ends byte for byte, the list shows it done."""
    scene, bob, robert, carol, sender = slow_receiver(run)
    sources = slow_sources(run)
    sid = sender.ok('send', to=robert.login, files=sources, message='large')['id']
    flows.accept_popup(bob, POPUP_SENTENCE % (carol.name, '%d files' % len(sources)))
    sender.wait_progress(sid, 0.2, 90)
    server_id = sender.record(sid).get('server_id')
    bob.desktop.shot('bob-before-kill')
    bob.kill9()
    killed_at = float(sender.record(sid).get('progress') or 0)
    since = time.time()
    bob.start()
    flows.signed_in_by_itself(bob, robert.user_id, since)
    sender.wait(sid, 'finished', rows.FINISH_WAIT)
    rows.wait_tree(sources, bob.download, rows.FINISH_WAIT)
    record.wait_status(scene.service, server_id, rows.FINISHED_STATUSES, 60)
    wait_item(bob, DONE, 'the resumed transfer done in Bob\'s list')
    bob.desktop.shot('bob-resumed-done')
    run.notes.append('killed at %.0f%%' % (killed_at * 100))
    scene.finish(sources, receivers=[bob])


def table():
    """This file's rows, as row_table.table() lists them."""
    gui = rows.NEEDS + [need_drop_source]
    driver = rows.NEEDS + [rows.need_driver]
    slow = driver + [need_namespaces]
    return [
        ('send_view.drop_folder_and_file_to_person', gui, drop_to_person_row),
        ('receive.arriving_later_then_accept_in_list', driver, arriving_row),
        ('link.from_link_page_copy_and_download', gui, link_page_row),
        ('own_device.drop_and_send_to_other_device', gui, own_device_row),
        ('transfer.pause_resume_cancel_from_item', slow, pause_resume_cancel_row),
        ('transfer.kill9_client_restarts_and_resumes', slow, kill9_row),
    ]
