"""The cases through the store: a recipient whose device is away, goes away
mid-transfer or does not accept in time, so the files go through the stored
copy (and back to the direct road when the device returns first)."""
import time

import checks
import harness
from cases import (WAITING, FINISHED, CANCELED, REJECTED, BIG, SMALL, INTERRUPT_AT, FINAL_WAIT,
                   Road, start_service, make_sources, record_of, final_pair, finish, incoming,
                   signed_in_engines, attempt_roads, expect_attempt, live_channels, drop_channels,
                   AWAY_GRACE, TRANSFERRING)
from harness import Account, Engine, Failure, Skip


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
    # The attempt's report may come a moment after the state it led to.
    expect_attempt(receiver, stored.get('server_id'), 1, 0, 'the download was not reported')
    roads = attempt_roads(receiver, stored.get('server_id'))
    if roads != [(1, 0)]:
        raise Failure('the download of the stored copy did not go on as one attempt: %s'
                      % roads)
    finish(run, [sender, receiver], sources, receiver)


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
