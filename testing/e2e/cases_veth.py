"""The cases on the veth road: two namespaces joined by a veth link."""
import os
import time

import harness
from cases import (FINISHED, CANCELED, SMALL, Road, start_service, make_sources, record_of,
                   final_pair, finish, incoming, TRANSFERRING)
from harness import Account, Engine, Failure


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
