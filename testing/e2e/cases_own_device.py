"""The cases of one's own devices: a device that signs in on the account while
another is signed in."""
import time

import harness
from cases import FINISHED, SMALL, Road, start_service, make_sources, final_pair, finish, incoming
from harness import Account, Engine, Failure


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
