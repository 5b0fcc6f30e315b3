"""The cases on loopback: both engines in one network namespace (rate-limited
where a case interrupts the transfer). Calls held by a sender, a service that
answers garbage (also on the store road: store.fallback_garbage) or a wrong
acceptance, recipients killed while files land, a full or filling disk, names
that collide, ends told again after a restart, notification channels and
presence that drop, two sends at once, folders that hold links."""
import os
import random
import shutil
import subprocess
import time

import checks
import harness
from cases import (FINISHED, CANCELED, REJECTED, FAILED, BIG, SMALL, INTERRUPT_AT, FINAL_WAIT,
                   STALL_CALL_SECONDS, Road, start_service, make_sources, record_of, final_pair,
                   finish, incoming, signed_in_engines, attempt_roads, drop_channels, AWAY_GRACE)
from harness import K, Account, Engine, Failure, Skip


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


# Answers of the right status that say nothing of an acceptance, in the order the
# service gives them to the recipient's first tells (none of them records it).
WRONG_ACCEPTANCE_ANSWERS = ({}, {'unrelated': 'ok'}, {harness.WIRE.key('opt_flag'): True})


def wrong_acceptance_case(run):
    """The service answers the recipient's acceptance three times with a 200 whose body
    does not say it recorded it (and does not record it), then rightly: the acceptance is
    told again until the service's record holds it, and both ends finish."""
    service, bob, sender, receiver = loopback_pair(run)
    sources = make_sources(run, SMALL)
    sid = sender.ok('send', to=bob.login, files=sources, message='wrong answers')['id']
    rid, _ = incoming(receiver)
    for body in WRONG_ACCEPTANCE_ANSWERS:
        service.control('POST', '/script', {'route': 'transaction_update_path',
                                            'login': bob.login, 'body': body})
    receiver.ok('accept', id=rid)
    final_pair(sender, sid, receiver, rid, FINISHED, service)
    checks.expect_log_mentions(receiver, 'does not hold it: telling it again',
                               'the acceptance was told again')
    finish(run, [sender, receiver], sources, receiver)


def loopback_pair(run, slow=False):
    """The service and two engines on loopback (rate-limited when `slow`), Alice's sending
    to Bob's, signed in: (service, bob, sender, receiver)."""
    service = start_service(run)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    road = Road(run, service, 'loopback', slow)
    sender, receiver = signed_in_engines(run, service, road, alice, bob)
    return service, bob, sender, receiver


KILL_AFTER_PLACING = 'TOLVANE_TEST_KILL_AFTER_PLACING'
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


def rewritten_in_place_case(run):
    """A file rewritten in place after it was offered, its times put back afterwards, as a
    tool that keeps times does: the sender sees it changed since it was added and ends
    with that reason, the recipient's end too, and it never holds a file of either
    version."""
    service = start_service(run)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    road = Road(run, service, 'loopback', False)
    # Read from where it was chosen: a local copy made first would keep the send whole.
    sender = Engine(run, service, 'sender', road.a,
                    env=dict(road.env, TOLVANE_TRANSFER_DISABLED='1')).start()
    receiver = Engine(run, service, 'recipient', road.b, env=road.env).start()
    sender.login(alice)
    receiver.login(bob)
    path = os.path.join(run.folder('source'), 'rewritten.bin')
    with open(path, 'wb') as f:
        f.write(os.urandom(SMALL))
    sid = sender.ok('send', to=bob.login, files=[path], message='rewritten')['id']
    # Offered: the sender has taken the file's size, times and inode.
    rid, _ = incoming(receiver)
    before = os.stat(path)
    # The status change time follows the kernel's coarse clock: a rewrite
    # within the same tick as the file's making would not move it.
    end = harness.until(20)
    while time.time_ns() <= before.st_ctime_ns + 50_000_000:
        if time.monotonic() > end:
            raise Failure('the clock stands')
        time.sleep(0.01)
    with open(path, 'r+b') as f:
        f.write(os.urandom(SMALL))
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
    after = os.stat(path)
    if (after.st_size, after.st_mtime_ns) != (before.st_size, before.st_mtime_ns):
        raise Failure('the size or the modification time was not kept')
    receiver.ok('accept', id=rid)
    ended = {}
    for engine, local_id in ((sender, sid), (receiver, rid)):
        end = harness.until(FINAL_WAIT)
        while True:
            record = engine.record(local_id) or {}
            if record.get('state') in harness.FINAL_STATES:
                break
            if time.monotonic() > end:
                raise Failure('%s: the transfer did not end (now %s)' % (engine.name, record))
            time.sleep(0.2)
        if record.get('state') == FINISHED:
            raise Failure('%s: a file rewritten after it was offered ended finished'
                          % engine.name)
        ended[engine.name] = record
    told = ended[sender.name].get('reason') or ''
    if 'file changed since it was added' not in told:
        raise Failure('the sender ended %s with the reason %r'
                      % (ended[sender.name].get('state'), told))
    finish(run, [sender, receiver], [path], receiver, delivered=False)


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


def expect_refused_for_room(sender, sid, receiver, rid, download):
    """Both engines tell why the recipient's device refused the files: the recipient
    in its own words, naming its folder and the sizes; the sender what the other side
    lacked."""
    told = {}
    for engine, local_id, reason, refusal in (
            (receiver, rid, 'not enough room in ' + download + ': ', 'not enough room in '),
            (sender, sid, 'refused on the other side: not enough room: ', 'not enough room: ')):
        told[engine.name] = t = engine.record(local_id) or {}
        if not (t.get('reason') or '').startswith(reason) or not (
                t.get('refusal') or '').startswith(refusal):
            raise Failure('%s tells %r (refusal %r), not a refusal for the room it lacks'
                          % (engine.name, t.get('reason'), t.get('refusal')))
        checks.expect_room_lacking(t.get('refusal'), '%s\'s refusal' % engine.name)
    return '; '.join('%s: %s' % (name, t['reason']) for name, t in told.items())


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
        checks.expect_no_descriptor(receiver, download, 'a reception that met a full disk')
    subprocess.run(['mount', '-o', 'remount,size=96m', download], check=True, timeout=30)
    for name in os.listdir(download):
        path = os.path.join(download, name)
        subprocess.run(['rm', '-rf', '--', path], check=True, timeout=30)
    if first in harness.FINAL_STATES:
        if first not in (CANCELED, FAILED):
            raise Failure('a full disk ended the transfer as %s' % first)
        final_pair(sender, sid, receiver, rid, first, service)
        run.notes.append(expect_refused_for_room(sender, sid, receiver, rid, download))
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
    run.notes.append(expect_refused_for_room(sender, sid, receiver, rid, download))
    checks.expect_no_descriptor(receiver, download, 'a reception refused for want of room')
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
        checks.expect_no_stray_copies(engine, [folder], run.notes)
        checks.expect_working_folders_empty(engine)
        checks.expect_terminations_end(engine)
    checks.expect_no_secrets(run)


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
