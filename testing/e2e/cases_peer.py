"""One send between two devices on each road that joins them (loopback, veth,
relay, one's own other device), with one event in its middle."""
import time

import checks
import harness
import netns
from cases import (PAUSED, FINISHED, CANCELED, REJECTED, BIG, SMALL, INTERRUPT_AT,
                   STALL_CALL_SECONDS, Road, start_service, make_sources, final_pair, finish,
                   incoming)
from harness import Account, Engine, Failure, Skip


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
        if state == CANCELED:
            checks.expect_no_descriptor(receiver, receiver.download, 'a canceled reception')
        finish(run, engines, sources, receiver, delivered=state == FINISHED,
               partial=state == CANCELED)
    return body
