"""A recipient that comes back: on the veth road the receiving engine is killed (SIGKILL)
early (at its first MiB) or late (at 90 %), and started again on the same folders after a
short or a long absence, with the sender hearing of it (the kernel resets the sender's
connection) or not (the link is down from before the kill until the restart, so the
sender's connection stays open with nobody behind it). Every round ends finished at both
ends, the files there once and byte-equal, and the restarted recipient is let in at once:
its reception moves on within REJOIN_WAIT, well before the minute after which a call gives a
silent connection up by itself."""
import os
import time

import harness
from cases import (FINISHED, BIG, Road, start_service, make_sources, final_pair, finish,
                   incoming)
from harness import Account, Engine, Failure

# How long the recipient stays away in the long rounds (TOLVANE_E2E_REJOIN_LATER_SECONDS):
# past the sender's grace for a device reported away (20 s), so that the sender has gone
# on without it; shorter only where a round must stay short.
LATER = float(os.environ.get('TOLVANE_E2E_REJOIN_LATER_SECONDS', '40'))
SOON = 5
# The first MiB of the send, and late in it.
KILL_AT = {'early': (1 << 20) / BIG, 'late': 0.9}
# The restarted recipient's reception passes where it stood within this many seconds.
REJOIN_WAIT = 30


def rounds():
    """[(name, kill point, absence, whether the sender hears of the kill)]."""
    out = []
    for at in ('early', 'late'):
        for away, seconds in (('soon', SOON), ('later', LATER)):
            for heard in (True, False):
                name = '%s_%s_%s' % (at, away, 'heard' if heard else 'unheard')
                out.append((name, KILL_AT[at], seconds, heard))
    return out


def rejoin_case(kill_at, away, heard):
    def body(run):
        service = start_service(run)
        alice, bob = Account(service, 'alice'), Account(service, 'bob')
        road = Road(run, service, 'veth', True)
        sender = Engine(run, service, 'sender', road.a, env=road.env).start()
        receiver = Engine(run, service, 'recipient', road.b, env=road.env).start()
        sender.login(alice)
        receiver.login(bob)
        sources = make_sources(run, BIG)
        sid = sender.ok('send', to=bob.login, files=sources, message='rejoin ' + run.name)['id']
        rid, _ = incoming(receiver)
        receiver.ok('accept', id=rid)
        stood = float(receiver.wait_progress(rid, kill_at, 90).get('progress') or 0)
        if not heard:
            road.cut(True)
        receiver.kill9()
        time.sleep(away)
        if not heard:
            road.cut(False)
        receiver.restart()
        run.notes.append('killed at %.0f %%, back after %g s, the sender %s' % (
            stood * 100, away, 'told by its kernel' if heard else 'told nothing'))
        # Let in at once: a restarted recipient that is kept out ("already connected")
        # moves only once the sender's own call limit gave the dead connection up.
        if stood < 0.9:
            end = harness.until(REJOIN_WAIT)
            while float((receiver.record(rid) or {}).get('progress') or 0) <= stood + 0.01:
                record = receiver.record(rid) or {}
                if record.get('state') == FINISHED:
                    break
                if time.monotonic() > end:
                    raise Failure('the restarted recipient stayed at %.0f %% for %d s: %s'
                                  % (stood * 100, REJOIN_WAIT, record))
                time.sleep(0.2)
        final_pair(sender, sid, receiver, rid, FINISHED, service)
        finish(run, [sender, receiver], sources, receiver)
    return body
