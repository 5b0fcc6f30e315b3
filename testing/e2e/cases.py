"""The table: every road a transfer takes, with the events that can meet it there.

Each case is one function of (run) that raises harness.Skip (cannot run here, with
the reason), harness.Failure (a fault), or returns (passed)."""
import glob
import json
import os
import random
import shutil
import subprocess
import time
import urllib.parse
import urllib.request

import checks
import harness
import netns
from harness import K, Account, Engine, Failure, Service, Skip

# State names as the driver reports them.
WAITING = 'waiting_acceptance'
PAUSED = 'paused'
FINISHED, CANCELED, REJECTED, FAILED = 'finished', 'canceled', 'rejected', 'failed'

BIG = 24 << 20         # large enough that a limited link takes seconds
SMALL = 3 << 20        # for cases that interrupt nothing
INTERRUPT_AT = 0.15    # fraction received before an event strikes
FINAL_WAIT = 150
CASE_LIMIT = 240
STALL_CALL_SECONDS = 3


def _source(*patterns):
    # The engine's files sit in topic folders at any depth.
    return [p for pattern in patterns
            for p in glob.glob(os.path.join(harness.SOURCE_DIR, pattern), recursive=True)]


def need_peer():
    if not (_source('engine/**/peer_send_machine*')
            and _source('engine/**/peer_receive_machine*')):
        return 'peer send/receive machines not built'


def need_store():
    if not _source('engine/**/store_*', 'engine/**/store.*', 'engine/**/stored_copy*'):
        return 'store road not built'


def need_link():
    if not _source('engine/**/link_send*', 'engine/**/link_machine*'):
        return 'link send machine not built'


def need_cloud():
    if not _source('engine/**/cloud_receive*', 'engine/**/cloud_download*'):
        return 'cloud receive machine not built'


def need_root():
    if os.geteuid() != 0:
        return 'a small tmpfs cannot be mounted without root'


def need_objectstore():
    if not os.path.exists(harness.ObjectStore.SCRIPT):
        return 's3rver is not installed (npm ci in testing/)'


def need_driver():
    if not os.path.exists(harness.DRIVER):
        return 'driver not built (%s)' % os.path.relpath(harness.DRIVER, harness.SOURCE_DIR)


# --- roads -------------------------------------------------------------------------------


class Road:
    """Where the two engines sit and how their connection is cut."""

    def __init__(self, run, service, kind, slow):
        self.run, self.service, self.kind = run, service, kind
        self.hosts = None
        self.a = self.b = None
        self.devices = []
        # What the engines are told about themselves: on loopback their only
        # address is the loopback one, which they do not publish on their own.
        self.env = {}
        if kind in ('loopback', 'own_device', 'store', 'link'):
            self.env = {'TOLVANE_LOCAL_ADDRESS': '127.0.0.1'}
            if slow or netns.available() is None:
                self.hosts = netns.Hosts(run)
                self.a = self.b = self.hosts.host('l')
                self.hosts.forward(self.a, service.ports + self.extra_ports())
        elif kind == 'veth':
            self.hosts = netns.Hosts(run)
            self.a, self.b = self.hosts.host('a'), self.hosts.host('b')
            self.devices = self.hosts.link(self.a, '10.77.0.1/24', self.b, '10.77.0.2/24')
            for ns in (self.a, self.b):
                self.hosts.forward(ns, service.ports + self.extra_ports())
        elif kind == 'relay':
            self.hosts = netns.Hosts(run)
            self.a, self.b, r = self.hosts.host('a'), self.hosts.host('b'), self.hosts.host('r')
            subprocess.run(['ip', 'netns', 'exec', r, 'sysctl', '-qw', 'net.ipv4.ip_forward=0'],
                           check=True, timeout=30)
            self.hosts.link(self.a, '10.78.1.2/24', r, '10.78.1.1/24', 'x')
            self.hosts.link(self.b, '10.78.2.2/24', r, '10.78.2.1/24', 'y')
            relay = [service.ready['relay_port']] if service.ready.get('relay_port') else []
            for ns in (self.a, self.b):
                self.hosts.forward(ns, service.ports + self.extra_ports(), cut_ports=relay)
        else:
            raise AssertionError(kind)

    def extra_ports(self):
        return list(getattr(self.service, 'store_ports', [])) + list(
            getattr(self.service, 'forwarded_ports', []))

    def freeze(self):
        """The connections between the engines so far stop carrying anything, open as they
        are (new ones go through): a peer that stops answering."""
        if self.kind != 'relay':
            raise AssertionError('no freeze on ' + self.kind)
        for ns in (self.a, self.b):
            self.hosts.freeze(ns)

    def cut(self, on):
        if self.kind == 'veth':
            self.hosts.set_link(self.a, self.devices[0], not on)
        elif self.kind == 'relay':
            for ns in (self.a, self.b):
                self.hosts.cut(ns, on)
        else:
            raise AssertionError('no cut on ' + self.kind)


def start_service(run, store=False, plan=''):
    service = Service(run)
    if store:
        attach_store(run, service, plan)
    return service.start()


def attach_store(run, service, plan=''):
    """The object store as the service's storage (told again after every restart: the
    service keeps its storage setting in memory); `plan` is its fault proxy's."""
    objectstore = harness.ObjectStore(run, plan=plan).start()
    service.objectstore = objectstore
    service.store_ports = [objectstore.port]
    service.after_start.append(lambda s: s.control('POST', '/storage', {
        'kind': 'bucket', 'store': objectstore.bucket_url}))


def make_sources(run, size):
    sources = checks.make_tree(run.folder('source'), size, run.name)
    run.sent_sources = sources
    run.sent_digest = checks.digest_sources(sources)
    return sources


def record_of(reply):
    return reply.get('transaction', reply)


def final_pair(sender, sid, receiver, rid, state, service, server_id=None):
    """Waits until both ends reach `state`, then checks the service's record."""
    a = record_of(sender.wait(sid, state, FINAL_WAIT))
    b = record_of(receiver.wait(rid, state, FINAL_WAIT)) if receiver else None
    server_id = server_id or a.get('server_id')
    if b and b.get('server_id') and server_id and b['server_id'] != server_id:
        raise Failure('the two ends name different transactions: %s and %s'
                      % (server_id, b['server_id']))
    checks.expect_service_status(service, server_id, state)
    return a, b


def finish(run, engines, sources, receiver=None, delivered=True, partial=False):
    """The checks every case ends with, after the engines have quit."""
    for engine in engines:
        engine.quit()
    if getattr(run, 'sent_digest', None) is not None:
        checks.expect_sources_untouched(run.sent_sources, run.sent_digest)
    if receiver is not None:
        if delivered:
            checks.expect_same_tree(sources, receiver.download)
        elif partial:
            checks.expect_no_damaged_file(sources, receiver.download, run.notes)
        else:
            checks.expect_nothing_received(receiver.download)
    for engine in engines:
        checks.expect_no_stray_copies(engine, sources)
        checks.expect_working_folders_empty(engine)
        checks.expect_terminations_end(engine)
    checks.expect_no_secrets(run)


def incoming(receiver, skip=(), waiting=True):
    """The local id and record of the first transaction offered to the receiver: one
    waiting for this device's decision (any state unless `waiting`) that another device
    sent (on one's own other device the sender is the same user, so the direction alone
    does not tell)."""
    mine = receiver.device()
    end = harness.until(90)
    while time.monotonic() < end:
        for t in receiver.list():
            if t.get('id') in skip or (waiting and t.get('state') != WAITING):
                continue
            if t.get('direction') == 'in' or (t.get('sender_device') and
                                             str(t['sender_device']) != str(mine)):
                return t['id'], t
        time.sleep(0.2)
    raise Failure('%s: nothing was offered within 90 s (list: %s)'
                  % (receiver.name, receiver.list()))


# --- transfers between two devices ---------------------------------------------------


def peer_case(road_kind, event):
    slow = event != 'none'

    def body(run):
        if road_kind == 'loopback' and slow and netns.available():
            raise Skip('%s (a transfer on loopback is too fast to interrupt without a '
                       'rate-limited namespace)' % netns.available())
        service = start_service(run)
        alice = Account(service, 'alice')
        bob = alice if road_kind == 'own_device' else Account(service, 'bob')
        road = Road(run, service, road_kind, slow)
        env = dict(road.env)
        if event == 'stall':
            # A call gives up a silent peer after 3 s (and a serving side after 6 s).
            env['TOLVANE_PEER_CALL_SECONDS'] = str(STALL_CALL_SECONDS)
        sender = Engine(run, service, 'sender', road.a, env=env).start()
        receiver = Engine(run, service, 'recipient', road.b, env=env).start()
        sender.login(alice)
        receiver.login(bob)
        sources = make_sources(run, BIG if slow else SMALL)
        if road_kind == 'own_device':
            sid = sender.ok('send_device', device=receiver.device(), files=sources)['id']
        else:
            sid = sender.ok('send', to=bob.login, files=sources, message='e2e ' + run.name)['id']
        if not sid:
            raise Failure('send gave no transaction id')
        # The device a send names takes it by itself: nobody is asked there.
        rid, _ = incoming(receiver, waiting=road_kind != 'own_device')
        engines = [sender, receiver]
        if event == 'reject':
            receiver.ok('reject', id=rid)
            final_pair(sender, sid, receiver, rid, REJECTED, service)
            return finish(run, engines, sources, receiver, delivered=False)
        if road_kind != 'own_device':
            receiver.ok('accept', id=rid)
        state = FINISHED
        if event != 'none':
            receiver.wait_progress(rid, INTERRUPT_AT, 90)
        if event == 'cut':
            road.cut(True)
            time.sleep(4)
            road.cut(False)
        elif event == 'stall':
            road.freeze()
            run.notes.append('the connection froze at %.2f'
                             % float(receiver.record(rid).get('progress') or 0))
            final_pair(sender, sid, receiver, rid, FINISHED, service)
            checks.expect_log_mentions(receiver, 'sent nothing for',
                                       'the recipient gave up the silent connection')
            return finish(run, engines, sources, receiver)
        elif event == 'kill9_sender':
            sender.kill9()
            time.sleep(1)
            sender.restart()
        elif event == 'kill9_receiver':
            receiver.kill9()
            time.sleep(1)
            receiver.restart()
        elif event == 'pause_resume':
            receiver.ok('pause', id=rid)
            receiver.wait(rid, PAUSED, 30)
            before = float(receiver.record(rid).get('progress') or 0)
            time.sleep(3)
            after = float(receiver.record(rid).get('progress') or 0)
            if after - before > 0.05:
                raise Failure('a paused transfer went on: progress %.2f -> %.2f'
                              % (before, after))
            receiver.ok('resume', id=rid)
        elif event == 'cancel_sender':
            sender.ok('cancel', id=sid)
            state = CANCELED
        elif event == 'cancel_receiver':
            receiver.ok('cancel', id=rid)
            state = CANCELED
        elif event == 'service_restart':
            service.restart(pause=2)
        elif event == 'second_signin':
            third = Engine(run, service, 'third', road.a, env=road.env).start()
            third.login(alice)
            engines.append(third)
            server_id = sender.record(sid).get('server_id')
            end = harness.until(60)
            while not any(t.get('server_id') == server_id for t in third.list()):
                if time.monotonic() > end:
                    raise Failure('the third engine of the same account never lists %s'
                                  % server_id)
                time.sleep(0.5)
        elif event != 'none':
            raise AssertionError(event)
        final_pair(sender, sid, receiver, rid, state, service)
        finish(run, engines, sources, receiver, delivered=state == FINISHED,
               partial=state == CANCELED)
    return body


def log_says(engine, text, times, limit):
    """Waits until the engine's log says `text` `times` times; False once `limit`
    seconds (idle machine) passed."""
    end = harness.until(limit)
    while time.monotonic() < end:
        said = 0
        for name in sorted(os.listdir(engine.logs)):
            if name.startswith('engine.log'):
                with open(os.path.join(engine.logs, name), encoding='utf-8',
                          errors='replace') as f:
                    said += f.read().count(text)
        if said >= times:
            return True
        time.sleep(0.2)
    return False


def held_call_case(call):
    """A sender that never answers one call (the version, the file set or a block)
    while it keeps the connection busy calling the recipient: within the call
    limit the recipient drops that connection and dials again, and a genuine
    sender's transfer to the same recipient gets through meanwhile."""

    def body(run):
        service = start_service(run)
        alice, carol, bob = (Account(service, n) for n in ('alice', 'carol', 'bob'))
        road = Road(run, service, 'loopback', False)
        limits = dict(road.env, TOLVANE_PEER_CALL_SECONDS=str(STALL_CALL_SECONDS))
        holder = Engine(run, service, 'holder', road.a,
                        env=dict(limits, TOLVANE_TEST_HOLD_CALL=call)).start()
        genuine = Engine(run, service, 'genuine', road.a, env=limits).start()
        receiver = Engine(run, service, 'recipient', road.b, env=limits).start()
        engines = [holder, genuine, receiver]
        holder.login(alice)
        genuine.login(carol)
        receiver.login(bob)
        # Under names of their own: what a canceled reception placed stays.
        held = []
        for path in checks.make_tree(run.folder('held'), SMALL, run.name + 'held'):
            renamed = os.path.join(os.path.dirname(path), 'held ' + os.path.basename(path))
            os.rename(path, renamed)
            held.append(renamed)
        hid = holder.ok('send', to=bob.login, files=held, message='held')['id']
        rid_held, _ = incoming(receiver)
        receiver.ok('accept', id=rid_held)
        # Twice: the recipient gave the connection up and dialled again.
        if not log_says(receiver, 'without an answer for', 2, 60):
            raise Failure('the recipient still waits for the held %s after 60 s' % call)
        sources = make_sources(run, SMALL)
        gid = genuine.ok('send', to=bob.login, files=sources, message='genuine')['id']
        rid, _ = incoming(receiver, skip={rid_held})
        receiver.ok('accept', id=rid)
        final_pair(genuine, gid, receiver, rid, FINISHED, service)
        state = record_of(receiver.record(rid_held)).get('state')
        if state == FINISHED:
            raise Failure('the held transfer finished though its %s was never answered' % call)
        holder.ok('cancel', id=hid)
        final_pair(holder, hid, receiver, rid_held, CANCELED, service)
        # Whatever the canceled reception placed (files that needed no block)
        # is its own; the tree compared is the genuine one.
        for path in held:
            shutil.rmtree(os.path.join(receiver.download, os.path.basename(path)),
                          ignore_errors=True)
        return finish(run, engines, sources, receiver)
    return body


GARBAGE_SECONDS = 30


def signed_in_engines(run, service, road, alice, bob):
    """Alice's engine and Bob's on `road`, started and signed in: (sender, receiver)."""
    sender = Engine(run, service, 'sender', road.a, env=road.env).start()
    receiver = Engine(run, service, 'recipient', road.b, env=road.env).start()
    sender.login(alice)
    receiver.login(bob)
    return sender, receiver


def garbage_case(fallback):
    """The service answers every request with garbage for 30 s, then properly again:
    both ends finish and agree within the final wait (150 s) after it recovered. On
    loopback the spell begins as the recipient accepted; with `fallback` it begins as
    the send was offered, while the sender's account puts an unaccepted send into the
    stored copy after 2 s, and the recipient accepts once the service recovered."""

    def body(run):
        service = start_service(run, store=fallback)
        alice, bob = Account(service, 'alice'), Account(service, 'bob')
        if fallback:
            service.control('POST', '/accounts', {'login': alice.login, 'settings': {
                harness.WIRE.text('setting_stored_copy_delay'): '2'}})
        road = Road(run, service, 'store' if fallback else 'loopback', False)
        sender, receiver = signed_in_engines(run, service, road, alice, bob)
        sources = make_sources(run, SMALL)
        sid = sender.ok('send', to=bob.login, files=sources, message='garbage')['id']
        rid, _ = incoming(receiver)
        if not fallback:
            receiver.ok('accept', id=rid)
        service.control('POST', '/garbage', {'on': True})
        try:
            # The spell itself: what the case is about, not a wait for an event.
            time.sleep(GARBAGE_SECONDS)
        finally:
            service.control('POST', '/garbage', {'on': False})
        if fallback:
            receiver.ok('accept', id=rid)
        final_pair(sender, sid, receiver, rid, FINISHED, service)
        return finish(run, [sender, receiver], sources, receiver)
    return body


def loopback_pair(run, slow=False):
    """The service and two engines on loopback (rate-limited when `slow`), Alice's sending
    to Bob's, signed in: (service, bob, sender, receiver)."""
    service = start_service(run)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    road = Road(run, service, 'loopback', slow)
    sender, receiver = signed_in_engines(run, service, road, alice, bob)
    return service, bob, sender, receiver


KILL_AFTER_PLACING = 'TOLVANE_TEST_KILL_AFTER_PLACING'
UNREACHED_ENV = 'TOLVANE_TEST_UNREACHED_SECONDS'
KILL_AFTER_CREATING = 'TOLVANE_TEST_KILL_AFTER_CREATING'


def make_many_files(run, count, size):
    """A folder of `count` random files of `size` bytes in a few subfolders."""
    root = run.folder('source')
    folder = os.path.join(root, 'many')
    rng = os.urandom
    for i in range(count):
        path = os.path.join(folder, 'part%d' % (i % 4), 'file%04d.bin' % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(rng(size))
    run.sent_sources = [folder]
    run.sent_digest = checks.digest_sources([folder])
    return [folder]


def wait_exit(engine, timeout):
    """The driver's exit status once it ended by itself (within `timeout` s)."""
    try:
        return engine.process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure('%s did not end within %d s' % (engine.name, timeout)) from None


def placement_case(kind):
    """A folder of many small files to a recipient that stops uncleanly while its files
    land: killed right after it renamed a file into place, before its record says so
    ('placed'), right after a partial file appeared under its name, before any record
    names it ('created'), or killed with SIGKILL at random moments many times ('often'). The
    folder ends with exactly the sent names, one copy each, byte-equal."""

    def body(run):
        service = start_service(run)
        alice, bob = Account(service, 'alice'), Account(service, 'bob')
        road = Road(run, service, 'loopback', kind == 'often')
        env = dict(road.env)
        knob = {'placed': KILL_AFTER_PLACING, 'created': KILL_AFTER_CREATING}.get(kind)
        if knob:
            env[knob] = '7'
        sender = Engine(run, service, 'sender', road.a, env=road.env).start()
        receiver = Engine(run, service, 'recipient', road.b, env=env).start()
        sender.login(alice)
        receiver.login(bob)
        sources = make_many_files(run, 400 if kind == 'often' else 120, 64 << 10)
        sid = sender.ok('send', to=bob.login, files=sources, message='many')['id']
        rid, _ = incoming(receiver)
        receiver.ok('accept', id=rid)
        if knob:
            # Each start places (or makes) seven files and is killed right after the
            # seventh.
            for _ in range(3):
                status = wait_exit(receiver, 90)
                if status not in (-9, 137):
                    raise Failure('the recipient ended with %s, not killed after its '
                                  'seventh file' % status)
                receiver.restart()
            receiver.extra_env.pop(knob)
            receiver.kill9()
            receiver.restart()
        else:
            rng = random.Random(run.name)
            kills = 0
            for step in range(1, 13):
                try:
                    receiver.wait_progress(rid, step / 14, 90)
                except Skip:
                    break
                time.sleep(rng.uniform(0, 0.3))
                receiver.kill9()
                kills += 1
                receiver.restart()
            if kills < 8:
                raise Skip('the transfer ended after %d kills' % kills)
            run.notes.append('the recipient was killed %d times' % kills)
        final_pair(sender, sid, receiver, rid, FINISHED, service)
        finish(run, [sender, receiver], sources, receiver)
    return body


def ended_reasons_case(run):
    """Why transactions ended survives a new start: an offer the sender canceled and one
    the recipient declined tell each engine, started again, what they told before (the
    service keeps the ending device's reason with the record)."""
    service, bob, sender, receiver = loopback_pair(run)
    sources = make_sources(run, SMALL)
    told = {sender: {}, receiver: {}}
    seen = []
    for event, state in (('cancel_sender', CANCELED), ('reject', REJECTED)):
        sid = sender.ok('send', to=bob.login, files=sources, message=event)['id']
        rid, _ = incoming(receiver, skip=seen)
        seen.append(rid)
        if event == 'reject':
            receiver.ok('reject', id=rid)
        else:
            sender.ok('cancel', id=sid)
        a, b = final_pair(sender, sid, receiver, rid, state, service)
        told[sender][a['server_id']] = a.get('reason')
        told[receiver][a['server_id']] = b.get('reason')
    expected = {sender: ['canceled on this device', 'the recipient declined it'],
                receiver: ['canceled on the other side', 'the recipient declined it']}
    for engine, reasons in expected.items():
        if list(told[engine].values()) != reasons:
            raise Failure('%s told %s, not %s' % (engine.name, told[engine], reasons))
    for engine in (sender, receiver):
        engine.quit()
        engine.restart()
    for engine, before in told.items():
        end = harness.until(60)
        while True:
            now = {t.get('server_id'): t.get('reason') for t in engine.list()
                   if t.get('server_id') in before}
            if now == before:
                break
            if time.monotonic() > end:
                raise Failure('%s after a new start: %s, before: %s' % (engine.name, now, before))
            time.sleep(0.5)
    finish(run, [sender, receiver], sources, receiver, delivered=False)


def small_disk_send(run, size, message):
    """A send on loopback to a recipient whose download folder is a tmpfs of `size`,
    accepted: (service, alice, bob, sender, receiver, download, sources, sid, rid)."""
    service = start_service(run)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    road = Road(run, service, 'loopback', True)
    download = run.folder('recipient', 'download')
    subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%s,mode=0700' % size, 'tmpfs', download],
                   check=True, timeout=30)
    run.undo.append(lambda: subprocess.run(['umount', '-l', download], timeout=30))
    sender = Engine(run, service, 'sender', road.a, env=road.env).start()
    receiver = Engine(run, service, 'recipient', road.b, download=download, env=road.env).start()
    sender.login(alice)
    receiver.login(bob)
    sources = make_sources(run, BIG)
    sid = sender.ok('send', to=bob.login, files=sources, message=message)['id']
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    return service, alice, bob, sender, receiver, download, sources, sid, rid


def disk_full_case(run):
    """The download folder is a small tmpfs: the transfer meets a full disk; room is
    made (the tmpfs grows, the partial files go) and the files arrive whole."""
    service, alice, bob, sender, receiver, download, sources, sid, rid = small_disk_send(
        run, '8m', 'full')
    # The machine either ends the transaction (a file-system error cancels it) or
    # stalls; either way nothing may be lost once room is made.
    end, last, still = harness.until(90), None, 0
    while True:
        record = receiver.record(rid) or {}
        if record.get('state') in harness.FINAL_STATES:
            break
        progress = record.get('progress')
        still = still + 1 if progress == last else 0
        last = progress
        if still >= 30 or time.monotonic() > end:
            break
        time.sleep(0.2)
    first = (receiver.record(rid) or {}).get('state')
    if first == FINISHED:
        raise Failure('the transfer finished into a download folder too small for it')
    run.notes.append('full disk: the transfer ended %s' % first)
    if first in harness.FINAL_STATES:
        # Refused for the room it lacks, before it filled the disk, and with nothing left.
        checks.expect_log_mentions(receiver, 'not enough room', 'the reception was refused '
                                   'for the room it lacks')
        left = os.listdir(download)
        if left:
            raise Failure('a reception that ended left %s in the download folder' % left[:4])
    subprocess.run(['mount', '-o', 'remount,size=96m', download], check=True, timeout=30)
    for name in os.listdir(download):
        path = os.path.join(download, name)
        subprocess.run(['rm', '-rf', '--', path], check=True, timeout=30)
    if first in harness.FINAL_STATES:
        if first not in (CANCELED, FAILED):
            raise Failure('a full disk ended the transfer as %s' % first)
        final_pair(sender, sid, receiver, rid, first, service)
        sid = sender.ok('send', to=bob.login, files=sources, message='again')['id']
        rid2, _ = incoming(receiver, skip=(rid,))
        rid = rid2
        receiver.ok('accept', id=rid)
    else:
        receiver.ok('resume', id=rid)
    final_pair(sender, sid, receiver, rid, FINISHED, service)
    finish(run, [sender, receiver], sources, receiver)


def disk_fills_case(run):
    """The download folder has room for the transfer when it starts, but something else
    takes most of it meanwhile: the reception ends (canceled) for the room it lacks before
    the disk is full, and leaves only whole files, no partial one."""
    service, _, _, sender, receiver, download, sources, sid, rid = small_disk_send(
        run, '48m', 'room')
    receiver.wait_progress(rid, INTERRUPT_AT, 90)
    filler = os.path.join(download, 'other program')
    with open(filler, 'wb') as f:
        f.write(b'\0' * (24 << 20))
    final_pair(sender, sid, receiver, rid, CANCELED, service)
    checks.expect_log_mentions(receiver, 'not enough room',
                               'the reception ended for the room it lacks')
    stats = os.statvfs(download)
    if stats.f_bavail * stats.f_frsize < (2 << 20):
        raise Failure('the reception filled the disk: %d bytes are free'
                      % (stats.f_bavail * stats.f_frsize))
    os.remove(filler)
    finish(run, [sender, receiver], sources, receiver, delivered=False, partial=True)


def colliding_names_case(run):
    """A folder whose names are one after the recipient sanitises them (':' and '-'), a
    file named as another one's partial file, and names that are not UTF-8 or hold a
    control character: every file arrives whole under a name of its own, the names the
    system allows as they were sent."""
    service, bob, sender, receiver = loopback_pair(run)
    root = run.folder('source')
    folder = os.path.join(root, 'clash')
    sent = {
        b'clash/a-b': b'one', b'clash/a:b': b'two',
        b'clash/x': os.urandom(300000), b'clash/.x.part': b'a name of its own',
        b'clash/caf\xe9': b'latin-1', b'clash/tab\there': b'tab',
        b'clash/A:1/f': b'first', b'clash/A-1/f': b'second',
    }
    for relative, data in sent.items():
        path = os.path.join(os.fsencode(root), relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
    run.sent_sources = [folder]
    run.sent_digest = checks.digest_sources([folder])
    sid = sender.ok('send', to=bob.login, files=[folder], message='clash')['id']
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    final_pair(sender, sid, receiver, rid, FINISHED, service)
    got = {}
    for top, dirs, files in os.walk(os.fsencode(receiver.download)):
        for name in files:
            path = os.path.join(top, name)
            with open(path, 'rb') as f:
                got[os.path.relpath(path, os.fsencode(receiver.download))] = f.read()
    want = {
        b'clash/a-b': b'one', b'clash/a-b (2)': b'two',
        b'clash/x': sent[b'clash/x'], b'clash/.x.part': b'a name of its own',
        b'clash/caf\xe9': b'latin-1', b'clash/tab\there': b'tab',
        b'clash/A-1 (2)/f': b'first', b'clash/A-1/f': b'second',
    }
    if got != want:
        raise Failure('the received names are %s, not %s' % (sorted(got), sorted(want)))
    for engine in (sender, receiver):
        engine.quit()
    checks.expect_sources_untouched(run.sent_sources, run.sent_digest)
    for engine in (sender, receiver):
        checks.expect_no_stray_copies(engine, [folder])
        checks.expect_working_folders_empty(engine)
        checks.expect_terminations_end(engine)
    checks.expect_no_secrets(run)


# --- through the store ----------------------------------------------------------------


def away_pair(run, slow):
    """The service with its store, Alice's engine signed in and Bob's quit: Bob's device
    signed in once (his keys exist), then left his account, so the sender finds no device
    of his; it signs in again when the case restarts it. (service, bob, sender, receiver)"""
    service = start_service(run, store=True)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    road = Road(run, service, 'store', slow)
    receiver = Engine(run, service, 'recipient', road.b, env=road.env).start()
    receiver.login(bob)
    device = receiver.device()
    receiver.quit()
    service.control('POST', '/devices/%s/remove' % device, {})
    sender = Engine(run, service, 'sender', road.a, env=road.env).start()
    sender.login(alice)
    return service, bob, sender, receiver


def store_case(event):
    slow = event != 'none'

    def body(run):
        service, bob, sender, receiver = away_pair(run, slow)
        sources = make_sources(run, BIG if slow else SMALL)
        sid = sender.ok('send', to=bob.login, files=sources, message='stored')['id']
        if event == 'kill9_sender':
            sender.wait_progress(sid, INTERRUPT_AT, 90)
            sender.kill9()
            time.sleep(1)
            sender.restart()
        elif event == 'service_restart':
            sender.wait_progress(sid, INTERRUPT_AT, 90)
            service.restart(pause=2)
        elif event == 'cancel_sender':
            sender.wait_progress(sid, INTERRUPT_AT, 90)
            sender.ok('cancel', id=sid)
            server_id = sender.record(sid).get('server_id')
            sender.wait(sid, CANCELED, FINAL_WAIT)
            receiver.restart()
            checks.expect_service_status(service, server_id, CANCELED)
            return finish(run, [sender, receiver], sources, receiver, delivered=False,
                          partial=True)
        stored = record_of(sender.wait(sid, 'stored', FINAL_WAIT))
        receiver.restart()
        rid, _ = incoming(receiver)
        if event == 'reject':
            receiver.ok('reject', id=rid)
            final_pair(sender, sid, receiver, rid, REJECTED, service, stored.get('server_id'))
            return finish(run, [sender, receiver], sources, receiver, delivered=False)
        receiver.ok('accept', id=rid)
        if event == 'kill9_receiver':
            receiver.wait_progress(rid, INTERRUPT_AT, 90)
            receiver.kill9()
            time.sleep(1)
            receiver.restart()
        final_pair(sender, sid, receiver, rid, FINISHED, service, stored.get('server_id'))
        finish(run, [sender, receiver], sources, receiver)
    return body


def events_of(engine, name):
    """The notification-queue events `name` the engine's driver printed so far."""
    with engine._lock:
        return [e for e in engine.events if e.get('event') == name]


def attempt_roads(engine, server_id):
    """(road, result) of every transfer attempt that ended, as the engine reported them."""
    return [(e['amounts'][0], e['amounts'][2]) for e in events_of(engine, 'transfer_end_details')
            if e.get('texts', [None])[0] == server_id]


def expect_attempt(engine, server_id, road, result, what, seconds=30):
    """Waits until the engine has reported an attempt on `road` that ended with `result`
    (its report may come a moment after the state it led to)."""
    end = harness.until(seconds)
    while (road, result) not in attempt_roads(engine, server_id):
        if time.monotonic() > end:
            raise Failure('%s: %s: %s' % (engine.name, what, attempt_roads(engine, server_id)))
        time.sleep(0.2)


def stored_only_case(run):
    """The recipient has no account yet, so no device: the whole send goes into the
    storage and the transfer is over for the sender; the address then opens its
    account, signs in on a device of its own and downloads what was stored."""
    service = start_service(run, store=True)
    alice = Account(service, 'alice')
    address = harness.new_login('carol')
    road = Road(run, service, 'store', False)
    sender = Engine(run, service, 'sender', road.a, env=road.env).start()
    sender.login(alice)
    sources = make_sources(run, SMALL)
    sid = sender.ok('send', to=address, files=sources, message='no account yet')['id']
    server_id = record_of(sender.wait(sid, FINISHED, FINAL_WAIT)).get('server_id')
    row = service.transaction(server_id)
    if row['status'] != 9 or not json.loads(row['record']).get('has_extra'):
        raise Failure('the service does not hold %s as stored for the address: status %s'
                      % (server_id, row['status']))
    summary = [e for e in events_of(sender, 'peer_transfer_summary') if e['texts'][0] == server_id]
    if not summary or summary[0]['flags'][0] is not True:
        raise Failure('the new transfer was not announced as one through the storage only: %s'
                      % summary)
    if (2, 0) not in attempt_roads(sender, server_id):
        raise Failure('no upload into the storage was reported: %s'
                      % attempt_roads(sender, server_id))
    carol = Account(service, 'carol', login=address)
    receiver = Engine(run, service, 'recipient', road.b, env=road.env).start()
    receiver.login(carol)
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    receiver.wait(rid, FINISHED, FINAL_WAIT)
    checks.expect_service_status(service, server_id, FINISHED)
    finish(run, [sender, receiver], sources, receiver)


def fallback_case(run):
    """The recipient has a device but does not accept: after the sender's account's
    delay the send goes into the stored copy; the recipient accepts later and receives
    from there."""
    service = start_service(run, store=True)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    service.control('POST', '/accounts', {'login': alice.login, 'settings': {
        harness.WIRE.text('setting_stored_copy_delay'): '2'}})
    road = Road(run, service, 'store', False)
    sender, receiver = signed_in_engines(run, service, road, alice, bob)
    sources = make_sources(run, SMALL)
    sid = sender.ok('send', to=bob.login, files=sources, message='later')['id']
    rid, _ = incoming(receiver)
    stored = record_of(sender.wait(sid, 'stored', FINAL_WAIT))
    server_id = stored.get('server_id')
    if service.transaction(server_id)['status'] != 10:
        raise Failure('the service does not hold %s as stored' % server_id)
    receiver.ok('accept', id=rid)
    final_pair(sender, sid, receiver, rid, FINISHED, service, server_id)
    if (1, 0) not in attempt_roads(sender, server_id):
        raise Failure('the sender reported no upload into the stored copy: %s'
                      % attempt_roads(sender, server_id))
    if (1, 0) not in attempt_roads(receiver, server_id):
        raise Failure('the recipient did not receive from the stored copy: %s'
                      % attempt_roads(receiver, server_id))
    finish(run, [sender, receiver], sources, receiver)


def wait_state(engine, local_id, states, seconds):
    """Polls until the transaction is in one of `states`; the state it reached."""
    end = harness.until(seconds)
    while True:
        state = (engine.record(local_id) or {}).get('state')
        if state in states:
            return state
        if time.monotonic() > end:
            raise Failure('%s: transaction %s reached none of %s within %d s (now %s)'
                          % (engine.name, local_id, states, seconds, state))
        time.sleep(0.2)


def recipient_back_case(run):
    """The recipient has no device to reach: the send goes into the stored copy at once.
    The recipient's device signs in while the upload runs: the sender leaves the stored
    copy and waits for the acceptance, which the recipient gives; the files go directly
    and arrive byte-equal."""
    service, bob, sender, receiver = away_pair(run, True)
    # Long enough on the limited link that the recipient signs in before it is all stored.
    sources = make_sources(run, 4 * BIG)
    sid = sender.ok('send', to=bob.login, files=sources, message='back')['id']
    wait_state(sender, sid, ('transferring',), 90)
    receiver.restart()
    early = sender.record(sid)
    if early.get('state') not in ('transferring', WAITING) or \
            float(early.get('progress') or 0) >= 0.5:
        raise Skip('the upload was half done before the recipient signed in (%s)' % early)
    sender.wait(sid, WAITING, 60)
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    final_pair(sender, sid, receiver, rid, FINISHED, service)
    server_id = sender.record(sid).get('server_id')
    roads = attempt_roads(sender, server_id)
    if (1, 3) not in roads or (0, 0) not in roads:
        raise Failure('the sender did not leave the stored copy for the direct road: %s' % roads)
    if (0, 0) not in attempt_roads(receiver, server_id):
        raise Failure('the recipient did not receive directly: %s'
                      % attempt_roads(receiver, server_id))
    finish(run, [sender, receiver], sources, receiver)


def live_channels(service):
    """The numbers of the notification connections the service accepted and still holds."""
    return {c['connection'] for c in service.control('GET', '/notify/log')
            if c.get('accepted') and not c.get('closed')}


def drop_channels(service, receiver, rid):
    """Once the reception `rid` is under way, both engines' notification channels drop;
    returns when both connected again, with the reception still going."""
    receiver.wait_progress(rid, INTERRUPT_AT, 90)
    dropped = live_channels(service)
    service.control('POST', '/notify/fault', {'fault': 'drop'})
    end = harness.until(60)
    while len(live_channels(service) - dropped) < 2:
        if time.monotonic() > end:
            raise Failure('the engines did not connect their channels again: %s'
                          % service.control('GET', '/notify/log'))
        time.sleep(0.2)
    if receiver.record(rid).get('state') == FINISHED:
        raise Skip('the transfer ended before both channels were back')


def stored_channel_drop_case(run):
    """Both engines' notification channels drop while the recipient downloads the stored
    copy, and connect again: the download goes on as one attempt, byte-equal."""
    service, bob, sender, receiver = away_pair(run, True)
    # As long as the direct row's, on the same limited link.
    sources = make_sources(run, 8 * BIG)
    sid = sender.ok('send', to=bob.login, files=sources, message='stored channels')['id']
    stored = record_of(sender.wait(sid, 'stored', FINAL_WAIT))
    receiver.restart()
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    drop_channels(service, receiver, rid)
    final_pair(sender, sid, receiver, rid, FINISHED, service, stored.get('server_id'))
    roads = attempt_roads(receiver, stored.get('server_id'))
    if roads != [(1, 0)]:
        raise Failure('the download of the stored copy did not go on as one attempt: %s'
                      % roads)
    finish(run, [sender, receiver], sources, receiver)


def channel_drop_case(run):
    """Both engines' notification channels drop during a direct transfer and connect again;
    each engine resynchronises and hears the other's device come back online. The
    transfer goes on over its own connection: one direct attempt on each side, byte-equal."""
    service, bob, sender, receiver = loopback_pair(run, slow=True)
    # Long enough on the limited link that both channels are back before it ends: a
    # channel that dropped within 10 s of connecting waits 10 to 15 s before the next.
    sources = make_sources(run, 8 * BIG)
    sid = sender.ok('send', to=bob.login, files=sources, message='channels')['id']
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    drop_channels(service, receiver, rid)
    finish_one_direct_attempt(run, service, sender, sid, receiver, rid, sources)


def finish_one_direct_attempt(run, service, sender, sid, receiver, rid, sources):
    """Both ends finish, each after one direct attempt that succeeded, byte-equal."""
    final_pair(sender, sid, receiver, rid, FINISHED, service)
    server_id = sender.record(sid).get('server_id')
    for engine in (sender, receiver):
        roads = attempt_roads(engine, server_id)
        if roads != [(0, 0)]:
            raise Failure('%s: the direct transfer did not go on as one attempt: %s'
                          % (engine.name, roads))
    finish(run, [sender, receiver], sources, receiver)


# How long a transfer's other device must stay reported away before the transfer goes
# on without it (the engine's peer_away_grace).
AWAY_GRACE = 20


def presence_message(user_id, device_id, connected):
    """A presence notification as the service sends it: the user's device went
    (`connected` False) or came; the user stays online through other devices."""
    return {K('kind'): harness.WIRE.table['codes']['notification_kind']['user_status'],
            K('user_id'): user_id, K('status'): True, K('device_id'): device_id,
            K('device_status'): connected}


def push_presence(service, to, user_id, device_id, connected):
    service.control('POST', '/notify/push', {
        'user_id': to, 'message': presence_message(user_id, device_id, connected)})


def presence_case(flap):
    """During a direct transfer the service tells each engine that the other's device
    went away: with `flap` it says it came back within a second (what a notification
    channel that reconnects reports); without, it says nothing more, for longer than the
    engines' grace, while the connection between them goes on. Either way the transfer
    goes on over its own connection: one direct attempt on each side, byte-equal."""

    def body(run):
        service, bob, sender, receiver = loopback_pair(run, slow=True)
        alice = sender.account
        # About 48 s on the limited link: longer than the grace after the report.
        sources = make_sources(run, 12 * BIG)
        sid = sender.ok('send', to=bob.login, files=sources, message='presence')['id']
        rid, _ = incoming(receiver)
        receiver.ok('accept', id=rid)
        receiver.wait_progress(rid, INTERRUPT_AT, 90)
        sides = ((sender, alice.user_id, bob.user_id, receiver.device()),
                 (receiver, bob.user_id, alice.user_id, sender.device()))
        for _, to, user_id, device_id in sides:
            push_presence(service, to, user_id, device_id, False)
        if flap:
            time.sleep(0.5)  # the flap itself: away for half a second
            for _, to, user_id, device_id in sides:
                push_presence(service, to, user_id, device_id, True)
        for engine, *_ in sides:
            if not log_says(engine, 'the peer is offline', 1, 30):
                raise Failure('%s: the machine never heard that the peer went' % engine.name)
        if not flap:
            # Reported away for longer than the grace (that is what the case is about,
            # not a wait for an event), with the transfer still under way.
            time.sleep(AWAY_GRACE + 5)
            if receiver.record(rid).get('state') == FINISHED:
                raise Skip('the transfer ended before the grace passed')
        finish_one_direct_attempt(run, service, sender, sid, receiver, rid, sources)
    return body


def recipient_gone_case(how):
    """The recipient accepts and is stopped part-way through the direct transfer (`how`:
    its engine quits, or is killed): its device goes offline, and once it stayed away
    for the grace the sender uploads the files into the stored copy (within a minute of
    the stop, stretched on a loaded machine). The recipient, started again later, reads
    what it lacks from the stored copy: both ends and the service say finished and the
    files are byte-equal, without the two ever being online together after the stop."""

    def body(run):
        service = start_service(run, store=True)
        alice, bob = Account(service, 'alice'), Account(service, 'bob')
        road = Road(run, service, 'store', True)
        sender, receiver = signed_in_engines(run, service, road, alice, bob)
        sources = make_sources(run, BIG)
        sid = sender.ok('send', to=bob.login, files=sources, message='gone')['id']
        rid, _ = incoming(receiver)
        receiver.ok('accept', id=rid)
        receiver.wait_progress(rid, INTERRUPT_AT, 90)
        if how == 'kill9':
            receiver.kill9()
        else:
            receiver.quit()
        stored = record_of(sender.wait(sid, 'stored', AWAY_GRACE + 40))
        server_id = stored.get('server_id')
        if service.transaction(server_id)['status'] != 10:
            raise Failure('the service does not hold %s as stored' % server_id)
        expect_attempt(sender, server_id, 1, 0, 'no upload into the stored copy was reported')
        receiver.restart()
        final_pair(sender, sid, receiver, rid, FINISHED, service, server_id)
        expect_attempt(receiver, server_id, 1, 0, 'nothing was received from the stored copy')
        finish(run, [sender, receiver], sources, receiver)
    return body


def recipient_gone_channel_case(run):
    """The recipient accepts and quits part-way through the direct transfer; while the
    sender uploads the files into the stored copy, its notification channel drops and
    connects again. The service's records still list the recipient's device, which stays
    away: the upload goes on to "stored" as one attempt, without the sender's two-minute
    wait for a recipient that does not connect, and the recipient, started again, reads
    the files from the stored copy, byte-equal."""
    service = start_service(run, store=True)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    road = Road(run, service, 'store', True)
    sender, receiver = signed_in_engines(run, service, road, alice, bob)
    # Long enough on the limited link that the channel is back before it is all stored.
    sources = make_sources(run, 8 * BIG)
    sid = sender.ok('send', to=bob.login, files=sources, message='gone, channel')['id']
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    receiver.wait_progress(rid, INTERRUPT_AT, 90)
    server_id = sender.record(sid).get('server_id')
    receiver.quit()
    end = harness.until(60)
    while not [r for r in attempt_roads(sender, server_id) if r[0] == 0] or \
            sender.record(sid).get('state') == TRANSFERRING:
        if time.monotonic() > end:
            raise Failure('the sender did not end its direct attempt: %s' % sender.record(sid))
        time.sleep(0.2)
    wait_state(sender, sid, (TRANSFERRING,), AWAY_GRACE + 40)
    dropped = live_channels(service)
    service.control('POST', '/notify/fault', {'fault': 'drop'})
    end = harness.until(60)
    while not live_channels(service) - dropped:
        if time.monotonic() > end:
            raise Failure('the sender did not connect its channel again: %s'
                          % service.control('GET', '/notify/log'))
        time.sleep(0.2)
    if sender.record(sid).get('state') == 'stored':
        raise Skip('the upload ended before the channel was back')
    # Well within the two minutes a recipient counted back would cost.
    sender.wait(sid, 'stored', 90)
    # The upload's report may come a moment after the state it led to.
    expect_attempt(sender, server_id, 1, 0, 'the upload into the stored copy was not reported')
    uploads = [r for r in attempt_roads(sender, server_id) if r[0] == 1]
    if uploads != [(1, 0)]:
        raise Failure('the upload into the stored copy did not go on as one attempt: %s'
                      % attempt_roads(sender, server_id))
    receiver.restart()
    final_pair(sender, sid, receiver, rid, FINISHED, service, server_id)
    expect_attempt(receiver, server_id, 1, 0, 'nothing was received from the stored copy')
    finish(run, [sender, receiver], sources, receiver)


# The sender's wait for a recipient that does not connect, shortened for the case (the
# engine's own is two minutes).
UNREACHED_SECONDS = 10


def unreached_case(run):
    """Both devices stay online, but the relay, their only road, is cut for good part-way
    through the transfer: once the recipient has not connected for the sender's wait
    (shortened to 10 s) the sender uploads the files into the stored copy, and the
    recipient, still trying to connect, reads what it lacks from there. Both ends and the
    service say finished, byte-equal, through the stored copy on both sides."""
    service = start_service(run, store=True)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    road = Road(run, service, 'relay', True)
    env = dict(road.env)
    env[UNREACHED_ENV] = str(UNREACHED_SECONDS)
    sender = Engine(run, service, 'sender', road.a, env=env).start()
    receiver = Engine(run, service, 'recipient', road.b, env=road.env).start()
    sender.login(alice)
    receiver.login(bob)
    sources = make_sources(run, BIG)
    sid = sender.ok('send', to=bob.login, files=sources, message='unreached')['id']
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    receiver.wait_progress(rid, INTERRUPT_AT, 90)
    road.cut(True)
    final_pair(sender, sid, receiver, rid, FINISHED, service)
    server_id = sender.record(sid).get('server_id')
    for engine in (sender, receiver):
        expect_attempt(engine, server_id, 1, 0, 'nothing went through the stored copy')
    finish(run, [sender, receiver], sources, receiver)


def two_at_once_case(run):
    """Two sends between the same two devices at the same moment, each with files of its
    own: each arrives byte-equal under its own folder and both end finished, whichever of
    the two transfers' connections reaches the other's machine first. Both go directly,
    though the devices' endpoints are those of one of them: the relay joins neither, and
    each reception is one attempt."""
    service, bob, sender, receiver = loopback_pair(run)
    sources, sids = [], []
    for name in ('first', 'second'):
        tree = os.path.join(run.folder('source', name), name)
        checks.make_tree(tree, SMALL, run.name + name)
        sources.append(tree)
    run.sent_sources = sources
    run.sent_digest = checks.digest_sources(sources)
    for tree in sources:
        sids.append(sender.ok('send', to=bob.login, files=[tree],
                              message=os.path.basename(tree))['id'])
    first, _ = incoming(receiver)
    second, _ = incoming(receiver, skip={first})
    for rid in (first, second):
        receiver.ok('accept', id=rid)
    by_server = {record_of(receiver.record(rid)).get('server_id'): rid
                 for rid in (first, second)}
    # A reception that took the other transfer's connection fails: seen at once.
    end = harness.until(FINAL_WAIT)
    while True:
        states = {rid: record_of(receiver.record(rid)).get('state') for rid in (first, second)}
        ended = [rid for rid, state in states.items() if state in (FAILED, CANCELED)]
        if ended:
            raise Failure('a reception ended %s: %s'
                          % (states[ended[0]], receiver.record(ended[0])))
        if all(state == FINISHED for state in states.values()):
            break
        if time.monotonic() > end:
            raise Failure('the receptions did not finish: %s' % states)
        time.sleep(0.2)
    for sid in sids:
        server_id = sender.record(sid).get('server_id')
        if server_id not in by_server:
            raise Failure('the recipient holds no reception of %s: %s' % (server_id, by_server))
        final_pair(sender, sid, receiver, by_server[server_id], FINISHED, service)
    relayed = [pair for pair in service.control('GET', '/relay/log')
               if pair.get('transaction') in by_server]
    if relayed:
        raise Failure('the relay carried a transfer: %s' % relayed)
    for server_id in by_server:
        roads = attempt_roads(receiver, server_id)
        if roads != [(0, 0)]:
            raise Failure('the reception of %s did not go as one direct attempt: %s'
                          % (server_id, roads))
    finish(run, [sender, receiver], sources, receiver)


TRANSFERRING = 'transferring'
STALLED_SIZE = 64 << 20
# The background pool's threads: as many stalled peers as the pool has threads.
STALLED_PEERS = 16
# A transfer past the stalled ones must end well before the write limit (60 s) frees
# what a stalled peer holds: measured, not stretched by the machine's load.
PAST_THE_STALLED = 45


def stalled_peers_case(run):
    """Sixteen transfers go directly from one device to another, whose link then goes
    dead mid-transfer (peers that stop reading: the sender's writes to them cannot go on),
    and a seventeenth goes from the same sender to a third device over a link of its own:
    it finishes within 45 s while the sixteen stay where they stopped, none of them through
    the relay; then the sender cancels the sixteen and both sides end canceled."""
    service = start_service(run)
    alice, bob, carol = (Account(service, n) for n in ('alice', 'bob', 'carol'))
    road = Road(run, service, 'veth', False)
    third = road.hosts.host('c')
    road.hosts.link(road.a, '10.79.0.1/24', third, '10.79.0.2/24', 'z')
    road.hosts.forward(third, service.ports + road.extra_ports())
    sender = Engine(run, service, 'sender', road.a, env=road.env).start()
    stalled = Engine(run, service, 'stalled', road.b, env=road.env).start()
    genuine = Engine(run, service, 'genuine', third, env=road.env).start()
    engines = [sender, stalled, genuine]
    sender.login(alice)
    stalled.login(bob)
    genuine.login(carol)
    # One large file sent sixteen times: alone on the rate-limited link it takes
    # 10 s, shared with the others minutes, so all are connected before any ends.
    big = os.path.join(run.folder('stalled'), 'stalled.bin')
    with open(big, 'wb') as f:
        f.write(os.urandom(STALLED_SIZE))
    sids = [sender.ok('send', to=bob.login, files=[big], message='stalled %d' % i)['id']
            for i in range(STALLED_PEERS)]
    rids = []
    for _ in range(STALLED_PEERS):
        rid, _ = incoming(stalled, skip=set(rids))
        rids.append(rid)
        stalled.ok('accept', id=rid)
    end = harness.until(90)
    while True:
        records = [record_of(stalled.record(rid)) for rid in rids]
        ended = [r for r in records if r.get('state') in harness.FINAL_STATES]
        if ended:
            raise Failure('a stalled transfer ended before the link went dead: %s' % ended[0])
        if all(r.get('state') == TRANSFERRING for r in records):
            break
        if time.monotonic() > end:
            raise Failure('the sixteen were not all connected within 90 s: %s'
                          % [(r.get('state'), r.get('progress')) for r in records])
        time.sleep(0.2)
    road.hosts.set_link(road.b, road.devices[1], False)
    run.notes.append('the link of the sixteen went dead at %.2f' % time.monotonic())

    sources = make_sources(run, SMALL)
    gid = sender.ok('send', to=carol.login, files=sources, message='past the stalled')['id']
    rid, _ = incoming(genuine)
    started = time.monotonic()
    genuine.ok('accept', id=rid)
    final_pair(sender, gid, genuine, rid, FINISHED, service)
    took = time.monotonic() - started
    run.notes.append('the seventeenth took %.1f s' % took)
    if took > PAST_THE_STALLED:
        raise Failure('the seventeenth transfer took %.0f s past the sixteen stalled ones'
                      % took)
    states = [record_of(stalled.record(r)).get('state') for r in rids]
    if FINISHED in states:
        raise Failure('a stalled transfer finished over a dead link: %s' % states)
    servers = {sender.record(sid).get('server_id') for sid in sids}
    relayed = [pair for pair in service.control('GET', '/relay/log')
               if pair.get('transaction') in servers]
    if relayed:
        raise Failure('the relay carried a stalled transfer: %s' % relayed)

    by_server = {record_of(stalled.record(r)).get('server_id'): r for r in rids}
    for sid in sids:
        sender.ok('cancel', id=sid)
    for sid in sids:
        server_id = sender.record(sid).get('server_id')
        final_pair(sender, sid, stalled, by_server[server_id], CANCELED, service)
    finish(run, engines, sources, genuine)


def links_case(run):
    """A folder that holds links goes as one archive that keeps them as links (one of
    them leads out of the folder: what it names is not sent)."""
    service, bob, sender, receiver = loopback_pair(run)
    root = run.folder('source')
    folder, big = checks.make_tree(root, SMALL, run.name)
    os.symlink('a/one.bin', os.path.join(folder, 'shortcut.bin'))
    os.symlink('b', os.path.join(folder, 'a', 'to-b'))
    os.symlink(big, os.path.join(folder, 'outside.bin'))
    before = checks.digest_with_links(folder)
    sid = sender.ok('send', to=bob.login, files=[folder, big], message='links')['id']
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    final_pair(sender, sid, receiver, rid, FINISHED, service)
    received = sorted(os.listdir(receiver.download))
    if received != ['album.tar', 'large.bin']:
        raise Failure('the download folder holds %s, not the folder\'s archive and the file'
                      % received)
    unpacked = run.folder('unpacked')
    subprocess.run(['bsdtar', '-xf', os.path.join(receiver.download, 'album.tar'), '-C',
                    unpacked], check=True, timeout=60)
    got = checks.digest_with_links(os.path.join(unpacked, 'album'))
    if got != before:
        raise Failure('the archive of the folder differs: missing %s, extra %s, different %s' % (
            sorted(set(before) - set(got))[:5], sorted(set(got) - set(before))[:5],
            sorted(k for k in set(got) & set(before) if got[k] != before[k])[:5]))
    if harness.sha256_file(os.path.join(receiver.download, 'large.bin')) != \
            harness.sha256_file(big):
        raise Failure('large.bin differs')
    if checks.digest_with_links(folder) != before:
        raise Failure('the sent folder changed on the sender\'s disk')
    files = [os.path.join(top, name) for top, _, names in os.walk(folder) for name in names
             if not os.path.islink(os.path.join(top, name))] + [big]
    finish(run, [sender, receiver], files)


# --- links ---------------------------------------------------------------------------


def link_case(event):
    slow = event != 'none'

    def body(run):
        service = start_service(run, store=True)
        alice = Account(service, 'alice')
        road = Road(run, service, 'link', slow)
        sender = Engine(run, service, 'sender', road.a, env=road.env).start()
        sender.login(alice)
        sources = make_sources(run, BIG if slow else SMALL)
        files = [os.path.join(sources[0], 'notes.txt'), os.path.join(sources[0], 'a', 'one.bin'),
                 sources[1]]
        lid = sender.ok('link', files=files, message='shared')['id']
        if not lid:
            raise Failure('link gave no transaction id')
        state = FINISHED
        if event != 'none':
            sender.wait_progress(lid, INTERRUPT_AT, 90)
        if event == 'kill9_sender':
            sender.kill9()
            time.sleep(1)
            sender.restart()
        elif event == 'service_restart':
            service.restart(pause=2)
        elif event == 'cancel_sender':
            sender.ok('cancel', id=lid)
            state = CANCELED
        record = record_of(sender.wait(lid, state, FINAL_WAIT))
        checks.expect_service_status(service, record.get('server_id'), state)
        if state == FINISHED:
            fetch_link(run, service, record, files)
            expect_download_count(sender, lid, 1)
        finish(run, [sender], files)
    return body


def expect_download_count(engine, local_id, count):
    """The link's record on the engine counts `count` downloads (the service tells the
    owner's devices of each)."""
    end = harness.until(30)
    while True:
        now = (engine.record(local_id) or {}).get('count')
        if now == count:
            return
        if time.monotonic() > end:
            raise Failure('%s: link %s counts %s downloads, not %d'
                          % (engine.name, local_id, now, count))
        time.sleep(0.3)


def failed_link_case(run):
    """A transfer that fails (the store refuses the link's upload, after a fault it
    retried) sends its failure report, which reaches the service's report endpoint."""
    service = start_service(run, store=True, plan='500,' + ','.join(['403:AccessDenied'] * 40))
    alice = Account(service, 'alice')
    # The report endpoint is reached from inside the namespace too.
    service.forwarded_ports = [service.ready['collector_port']]
    road = Road(run, service, 'link', False)
    env = dict(road.env, TOLVANE_REPORT_HOST='127.0.0.1',
               TOLVANE_REPORT_PORT=str(service.ready['collector_port']))
    sender = Engine(run, service, 'sender', road.a, env=env).start()
    sender.login(alice)
    sources = make_sources(run, SMALL)
    lid = sender.ok('link', files=[sources[1]], message='refused')['id']
    record = record_of(sender.wait(lid, FAILED, FINAL_WAIT))
    server_id = record.get('server_id')
    checks.expect_service_status(service, server_id, FAILED)
    end = harness.until(60)
    while True:
        reports = [r for r in service.control('GET', '/collector/reports')
                   if r['document'].get('comment') == server_id]
        if reports or time.monotonic() > end:
            break
        time.sleep(0.5)
    if not reports:
        raise Failure('no failure report of %s reached the service' % server_id)
    document = reports[0]['document']
    if 'AccessDenied' not in document.get('transfer_reason', '') or \
            document.get('submitter') != alice.login:
        raise Failure('the failure report does not tell the failure: %s' % document)
    retries = [e for e in events_of(sender, 'transfer_description') if e['texts'][0] == server_id]
    if [e['amounts'][0] for e in retries] != [500, 403]:
        raise Failure('the failed storage requests were not reported: %s' % retries)
    finish(run, [sender], [sources[1]])


def fetch_link(run, service, record, files):
    """Downloads what the link shared through its address, as a person would: the
    address opens the link's page, whose one download is the stored object (one
    file, or an archive of them), compared with the files shared."""
    import html.parser
    row = service.transaction(record.get('server_id')) or {}
    address = json.loads(row.get('record') or '{}').get('text_c')
    if not address:
        raise Failure('the service holds no address for the link %s' % record.get('server_id'))

    class Anchors(html.parser.HTMLParser):
        targets = []

        def handle_starttag(self, tag, attrs):
            if tag == 'a':
                self.targets += [value for name, value in attrs if name == 'href']

    with urllib.request.urlopen(address, timeout=30) as answer:
        page = Anchors()
        page.feed(answer.read().decode('utf-8'))
    if len(page.targets) != 1:
        raise Failure('the link page at %s offers %d downloads' % (address, len(page.targets)))
    folder = run.folder('link-download')
    path = os.path.join(folder, 'object')
    target = urllib.parse.urljoin(address, page.targets[0])
    with urllib.request.urlopen(target, timeout=60) as answer, open(path, 'wb') as out:
        name = answer.headers.get_filename() or ''
        shutil.copyfileobj(answer, out, 1 << 20)
    if name.endswith('.zip'):
        unpack = run.folder('link-unpacked')
        subprocess.run(['bsdtar', '-xf', path, '-C', unpack], check=True, timeout=60)
        got = list(checks.digest_tree(unpack).values())
    else:
        got = [harness.sha256_file(path)]
    want = sorted(harness.sha256_file(f) for f in files)
    if sorted(got) != want:
        raise Failure('the link gives other bytes than the files shared (%s)' % name)


# --- the harness itself ---------------------------------------------------------------


def devices_of(engine):
    return {d['id']: d for d in engine.ok('devices')['devices']}


def wait_devices(engine, done, what):
    end = harness.until(30)
    while True:
        devices = devices_of(engine)
        if done(devices):
            return devices
        if time.monotonic() > end:
            raise Failure('%s: %s within 30 s (devices: %s)' % (engine.name, what, devices))
        time.sleep(0.2)


def signin_elsewhere_case(run):
    """A device that signs in on the account while another is signed in shows in that
    other's device list at once, named as it names itself; signing it out and in again
    lists it once still, and a send from the first reaches it on its own."""
    service = start_service(run)
    alice = Account(service, 'alice')
    road = Road(run, service, 'own_device', False)
    first = Engine(run, service, 'first', road.a, env=road.env).start()
    second = Engine(run, service, 'second', road.b, env=road.env).start()
    first.login(alice)
    if list(devices_of(first)) != [first.device()]:
        raise Failure('a fresh account lists other devices: %s' % devices_of(first))
    second.login(alice)
    here = second.device()
    own = devices_of(second)[here]
    seen = wait_devices(first, lambda d: here in d, 'the second device is not listed')[here]
    if (seen['name'], seen['os']) != (own['name'], own['os']):
        raise Failure('the second device is listed as %s, itself says %s' % (seen, own))
    second.ok('logout')
    second.login(alice)
    wait_devices(first, lambda d: set(d) == {first.device(), here},
                 'the devices are not the two after signing in again')
    sources = make_sources(run, SMALL)
    sid = first.ok('send_device', device=here, files=sources)['id']
    rid, _ = incoming(second, waiting=False)
    final_pair(first, sid, second, rid, FINISHED, service)
    finish(run, [first, second], sources, second)


def reach_case(run):
    """What every other case stands on, without an engine: the service starts and
    restarts on the same ports, accounts open, a namespace with no route of its own
    reaches the service's API, notification channel and relay through the forwarder,
    a cut closes the relay's connections, and the log checks find a planted secret."""
    service = start_service(run)
    alice = Account(service, 'alice')
    hosts = netns.Hosts(run)
    ns = hosts.host('a')
    relay = service.ready.get('relay_port')
    hosts.forward(ns, service.ports, cut_ports=[relay] if relay else [])
    probe = (
        'import socket, sys\n'
        'for port in sys.argv[1:]:\n'
        '    socket.create_connection(("127.0.0.1", int(port)), timeout=5).close()\n')
    for attempt in ('before', 'after'):
        done = subprocess.run(['ip', 'netns', 'exec', ns, harness.PYTHON, '-c', probe]
                              + [str(p) for p in service.ports], timeout=60,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            raise Failure('the namespace does not reach the service %s its restart: %s'
                          % (attempt, done.stdout))
        if attempt == 'before':
            service.restart(pause=0.5)
    status, answer, _ = harness.http_json('GET', service.api + harness.WIRE.build_path(
        'user_by_key_path', alice.login))
    if status == 200 and alice.user_id not in str(answer):
        raise Failure('the restarted service lost the account: %s' % answer)
    if relay:
        hosts.cut(ns, True)
        held = subprocess.run(
            ['ip', 'netns', 'exec', ns, harness.PYTHON, '-c',
             'import socket,sys\ns=socket.create_connection(("127.0.0.1",%d),timeout=5)\n'
             's.settimeout(5)\nsys.exit(0 if s.recv(1)==b"" else 1)' % relay],
            timeout=60, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if held.returncode != 0:
            raise Failure('a cut relay still holds connections: %s' % held.stdout)
        hosts.cut(ns, False)
    checks.expect_no_secrets(run)
    with open(run.path('planted', 'engine.log'), 'w') as f:
        f.write('Cookie: %s=abcdefgh12\n' % harness.WIRE.cookie('session_cookie_name'))
    try:
        checks.expect_no_secrets(run)
    except Failure:
        pass
    else:
        raise Failure('the log check missed a planted session cookie')


# Faults this table found in code it does not own, reported and not mended yet: the
# case runs, and a failure shows as skipped with this text (TOLVANE_E2E_STRICT=1
# counts it as failed).
KNOWN_FAULTS = {
}


# --- the table -----------------------------------------------------------------------

PEER = [need_driver, need_peer]
NS = [lambda: netns.available()]


def table():
    """[(name, prerequisites, body)], in the order they are reported."""
    rows = [('harness.reach', NS, reach_case)]
    for event in ('none', 'kill9_sender', 'kill9_receiver', 'pause_resume', 'cancel_sender',
                  'cancel_receiver', 'service_restart', 'reject', 'second_signin'):
        rows.append(('loopback.' + event, PEER, peer_case('loopback', event)))
    rows.append(('loopback.disk_full', PEER + NS + [need_root], disk_full_case))
    rows.append(('loopback.disk_fills', PEER + NS + [need_root], disk_fills_case))
    rows.append(('loopback.colliding_names', PEER, colliding_names_case))
    rows.append(('loopback.kill9_after_placing', PEER, placement_case('placed')))
    rows.append(('loopback.kill9_after_creating', PEER, placement_case('created')))
    rows.append(('loopback.kill9_receiver_often', PEER + NS, placement_case('often')))
    rows.append(('loopback.ended_reasons', PEER, ended_reasons_case))
    for call in ('version', 'file_set', 'blocks'):
        rows.append(('loopback.held_' + call, PEER, held_call_case(call)))
    rows.append(('loopback.channel_drop', PEER + NS, channel_drop_case))
    rows.append(('loopback.two_at_once', PEER, two_at_once_case))
    rows.append(('loopback.presence_flap', PEER + NS, presence_case(True)))
    rows.append(('loopback.presence_away_connected', PEER + NS, presence_case(False)))
    rows.append(('loopback.garbage', PEER, garbage_case(False)))
    rows.append(('store.fallback_garbage', PEER + [need_store, need_objectstore],
                 garbage_case(True)))
    for event in ('none', 'cut', 'kill9_receiver', 'pause_resume', 'cancel_receiver'):
        rows.append(('veth.' + event, PEER + NS, peer_case('veth', event)))
    rows.append(('veth.stalled_peers', PEER + NS, stalled_peers_case))
    for event in ('none', 'cut', 'stall', 'kill9_sender', 'service_restart'):
        rows.append(('relay.' + event, PEER + NS, peer_case('relay', event)))
    rows.append(('relay.unreached', PEER + NS + [need_store, need_objectstore], unreached_case))
    for event in ('none', 'kill9_sender', 'kill9_receiver', 'service_restart', 'cancel_sender',
                  'reject'):
        rows.append(('store.' + event, PEER + [need_store, need_objectstore],
                     store_case(event)))
    for event in ('none', 'kill9_sender', 'service_restart', 'cancel_sender'):
        rows.append(('link.' + event, [need_driver, need_link, need_objectstore],
                     link_case(event)))
    rows.append(('store.fallback', PEER + [need_store, need_objectstore], fallback_case))
    rows.append(('store.channel_drop', PEER + NS + [need_store, need_objectstore],
                 stored_channel_drop_case))
    rows.append(('store.recipient_back', PEER + NS + [need_store, need_objectstore],
                 recipient_back_case))
    for how in ('quit', 'kill9'):
        rows.append(('store.recipient_gone_' + how, PEER + NS + [need_store, need_objectstore],
                     recipient_gone_case(how)))
    rows.append(('store.recipient_gone_channel_drop',
                 PEER + NS + [need_store, need_objectstore], recipient_gone_channel_case))
    rows.append(('stored_only.none', PEER + [need_store, need_cloud, need_objectstore],
                 stored_only_case))
    rows.append(('link.failed_report', [need_driver, need_link, need_objectstore],
                 failed_link_case))
    rows.append(('loopback.links', PEER, links_case))
    for event in ('none', 'cancel_receiver'):
        rows.append(('own_device.' + event, PEER, peer_case('own_device', event)))
    rows.append(('own_device.signin_elsewhere', PEER, signin_elsewhere_case))
    return rows
