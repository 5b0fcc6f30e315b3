"""What every case of the end-to-end table shares: the state names the driver
reports, the sizes and waits, what a case needs to run, the roads between the
engines, the service, and the checks and waits many cases make. The cases
themselves are in the cases_*.py files, one per road, and case_table.py lists
them.

Each case is one function of (run) that raises harness.Skip (cannot run here, with
the reason), harness.Failure (a fault), or returns (passed)."""
import glob
import os
import subprocess
import time

import checks
import harness
import netns
from harness import Engine, Failure, Service, Skip

# State names as the driver reports them.
WAITING = 'waiting_acceptance'
PAUSED = 'paused'
TRANSFERRING = 'transferring'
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
        checks.expect_no_stray_copies(engine, sources, run.notes)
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


def signed_in_engines(run, service, road, alice, bob):
    """Alice's engine and Bob's on `road`, started and signed in: (sender, receiver)."""
    sender = Engine(run, service, 'sender', road.a, env=road.env).start()
    receiver = Engine(run, service, 'recipient', road.b, env=road.env).start()
    sender.login(alice)
    receiver.login(bob)
    return sender, receiver


# --- what the engines report, their channels and presence --------------------------------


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


# How long a transfer's other device must stay reported away before the transfer goes
# on without it (the engine's peer_away_grace).
AWAY_GRACE = 20
