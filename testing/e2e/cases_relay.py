"""The cases on the relay road: two namespaces that meet only through the
service's relay."""
from cases import (FINISHED, BIG, INTERRUPT_AT, Road, start_service, make_sources, final_pair,
                   finish, incoming, expect_attempt)
from harness import Account, Engine


UNREACHED_ENV = 'TOLVANE_TEST_UNREACHED_SECONDS'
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
