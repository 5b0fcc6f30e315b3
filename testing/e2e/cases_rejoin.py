"""A recipient that comes back: on the veth road the receiving engine is killed (SIGKILL)
early (at its first MiB) or late (at 90 %), and started again on the same folders after a
short or a long absence, with the sender hearing of it (the kernel closes the sender's
connection) or not (the recipient's side of that connection is silenced before the kill:
nothing of it reaches the sender any more, nor the sender's packets the recipient's host,
so the sender's connection stays open with nobody behind it). Every round ends finished at both
ends, the files there once and byte-equal, and the restarted recipient is let in at once:
its reception moves on within REJOIN_WAIT, well before the minute after which a call gives a
silent connection up by itself."""
import os
import time

import harness
from cases import (FINISHED, FINAL_WAIT, BIG, Road, start_service, make_sources, final_pair, finish,
                   incoming)
from harness import Account, Engine, Failure

# How long the recipient stays away in the long rounds (TOLVANE_E2E_REJOIN_LATER_SECONDS):
# past the sender's grace for a device reported away (20 s), so that the sender has gone
# on without it; shorter only where a round must stay short.
LATER = float(os.environ.get('TOLVANE_E2E_REJOIN_LATER_SECONDS', '40'))
SOON = 5
# The first MiB of the send, and late in it.
KILL_AT = {'early': (1 << 20) / BIG, 'late': 0.9}
# The restarted recipient's reception passes where it stood within this many seconds
# (stretched on a loaded machine, but never to the minute from the kill after which the
# sender's own limits give a silent connection up, which would hide a recipient kept out).
REJOIN_WAIT = 30
REJOIN_WAIT_MOST = 40
# The sender's end of the veth link.
SENDER_ADDRESS = '10.77.0.1'


def rounds():
    """[(name, kill point, absence, whether the sender hears of the kill, whether the
    engines have a stored copy)]. With a stored copy (a folder both engines share), the
    sender that counts the recipient away puts the files there, and the recipient that
    comes back finds half of the large file's blocks not there (yet)."""
    out = []
    for at in ('early', 'late'):
        for away, seconds in (('soon', SOON), ('later', LATER)):
            for heard in (True, False):
                name = '%s_%s_%s' % (at, away, 'heard' if heard else 'unheard')
                out.append((name, KILL_AT[at], seconds, heard, False))
        out.append(('%s_stored_heard' % at, KILL_AT[at], LATER, True, True))
    return out


def leave_half_stored(folder):
    """Removes the later half of the blocks of the file with the most blocks in the stored
    copies below `folder`, as if the sender were still uploading them; how many."""
    files = [os.path.join(root, name) for root, _, names in os.walk(folder) for name in names
             if name.isdigit() and os.path.basename(root).isdigit()]
    by_file = {}
    for path in files:
        by_file.setdefault(os.path.dirname(path), []).append(path)
    if not by_file:
        raise Failure('no stored blocks below %s' % folder)
    blocks = sorted(max(by_file.values(), key=len))
    gone = blocks[len(blocks) // 2:]
    for path in gone:
        os.remove(path)
    return len(gone)


def rejoin_case(kill_at, away, heard, stored):
    def body(run):
        service = start_service(run)
        alice, bob = Account(service, 'alice'), Account(service, 'bob')
        road = Road(run, service, 'veth', True)
        env = dict(road.env)
        if stored:
            env['TOLVANE_STORED_COPY_FOLDER'] = run.folder('stored')
        sender = Engine(run, service, 'sender', road.a, env=env).start()
        receiver = Engine(run, service, 'recipient', road.b, env=env).start()
        sender.login(alice)
        receiver.login(bob)
        sources = make_sources(run, BIG)
        sid = sender.ok('send', to=bob.login, files=sources, message='rejoin ' + run.name)['id']
        rid, _ = incoming(receiver)
        receiver.ok('accept', id=rid)
        stood = float(receiver.wait_progress(rid, kill_at, 90).get('progress') or 0)
        if not heard and not road.hosts.silence(road.b, SENDER_ADDRESS):
            raise Failure('the recipient has no connection to the sender to silence')
        receiver.kill9()
        killed = time.monotonic()
        if stored:
            sender.wait(sid, 'stored', FINAL_WAIT)
            run.notes.append('%d stored blocks removed' % leave_half_stored(run.folder('stored')))
        time.sleep(max(0, away - (time.monotonic() - killed)))
        receiver.restart()
        run.notes.append('killed at %.0f %%, back after %g s, the sender %s%s' % (
            stood * 100, away, 'told by its kernel' if heard else 'told nothing',
            ', with a stored copy' if stored else ''))
        # Let in at once: a restarted recipient that is kept out ("already connected")
        # moves only once the sender's own call limit gave the dead connection up.
        end = time.monotonic() + min(harness.patience(REJOIN_WAIT), REJOIN_WAIT_MOST)
        while float((receiver.record(rid) or {}).get('progress') or 0) <= stood + 0.01:
            record = receiver.record(rid) or {}
            if record.get('state') == FINISHED:
                break
            if record.get('state') in harness.FINAL_STATES:
                raise Failure('the restarted recipient ended %s: %s' % (record.get('state'),
                                                                        record))
            if time.monotonic() > end:
                raise Failure('the restarted recipient stayed at %.0f %% for %d s: %s'
                              % (stood * 100, REJOIN_WAIT, record))
            time.sleep(0.2)
        final_pair(sender, sid, receiver, rid, FINISHED, service)
        finish(run, [sender, receiver], sources, receiver)
    return body
