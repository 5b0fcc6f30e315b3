"""A send to an address without an account: the whole send goes into the object
store, and the account opened later downloads it."""
import json

import checks
import harness
from cases import (FINISHED, SMALL, FINAL_WAIT, Road, start_service, make_sources, record_of,
                   finish, incoming, events_of, attempt_roads)
from harness import Account, Engine, Failure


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
