"""Connections that are no peer, at both engines' peer listeners while a
transfer runs: each is refused or cut off, the engine thread keeps
answering, and the file arrives whole."""
import os
import socket
import struct
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'service', 'tests'))
sys.path.insert(0, HERE)

from harness import ServiceProcess, keys_dir  # noqa: E402
from driver_process import DRIVER, Driver, driver_environment  # noqa: E402

# What each hostile connection sends, then it stays open (or is closed by
# the engine) until the transfer is over.
HOSTILE = [
    ('nothing at all', b''),
    ('a few bytes, then silence', b'\x00' * 3),
    ('random bytes', os.urandom(64 * 1024)),
    ('the largest lengths a frame can announce', struct.pack('>I', 0xffffffff) * 4),
    ('a TLS hello cut short', b'\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03'),
    ('a digest length past any digest', struct.pack('>I', 4096) + b'\x01' * 32),
]
# Connections of each kind per listener.
EACH = 12
FILE_BYTES = 3 * 1024 * 1024
# Small blocks keep the transfer going while the connections are made.
RECEIVER = {'TOLVANE_PEER_BLOCK_SIZE': '2048', 'TOLVANE_PEER_READERS': '1'}


# Seconds the listeners may take to come up once the offer is accepted: far
# beyond what they take, for a loaded machine.
LISTENER_WAIT = 120
# The state of a listening socket in the kernel's TCP tables.
LISTENING = '0A'


def listening_ports(pid):
    """The TCP ports that process `pid` listens on, read from /proc: cheap
    enough to ask often on a busy machine, where a run of `ss` takes long."""
    folder = '/proc/%d/fd' % pid
    try:
        names = os.listdir(folder)
    except OSError:
        return []
    sockets = set()
    for name in names:
        try:
            target = os.readlink(os.path.join(folder, name))
        except OSError:
            continue
        if target.startswith('socket:['):
            sockets.add(target[len('socket:['):-1])
    ports = []
    for table in ('tcp', 'tcp6'):
        try:
            with open('/proc/%d/net/%s' % (pid, table), encoding='ascii') as f:
                rows = [line.split() for line in f.readlines()[1:]]
        except OSError:
            continue
        ports += [int(row[1].rsplit(':', 1)[1], 16) for row in rows
                  if row[3] == LISTENING and row[9] in sockets]
    return ports


@unittest.skipUnless(DRIVER and os.path.exists(DRIVER), 'TOLVANE_DRIVER names no driver')
class HostilePeers(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.service = ServiceProcess(os.path.join(self.scratch.name, 'data'),
                                      keys_dir(self.scratch.name),
                                      os.path.join(self.scratch.name, 'service.log')).start()
        self.held = []

    def tearDown(self):
        for one in self.held:
            one.close()
        self.assertEqual(self.service.stop(), 0)
        self.scratch.cleanup()

    def driver(self, name, extra=None):
        home = os.path.join(self.scratch.name, name)
        os.makedirs(os.path.join(home, 'Downloads'), exist_ok=True)
        env = {'TOLVANE_LOCAL_ADDRESS': '127.0.0.1'}
        env.update(extra or {})
        one = Driver(driver_environment(home, self.service.ready['api_port'], env))
        self.addCleanup(one.kill)
        self.assertTrue(one.ready, one.first)
        return one

    def attack(self, port):
        for _ in range(EACH):
            for _, data in HOSTILE:
                try:
                    one = socket.create_connection(('127.0.0.1', port), timeout=5)
                    one.settimeout(5)
                    if data:
                        one.sendall(data)
                    self.held.append(one)
                except OSError:
                    # Refused or reset at once: what a listener may do.
                    pass

    def test_hostile_connections_neither_stop_the_transfer_nor_the_engine(self):
        alice, bob = self.driver('alice'), self.driver('bob', RECEIVER)
        alice.ok(op='register', name='Alice', login='alice@example.com', password='alice pw')
        bob.ok(op='register', name='Bob', login='bob@example.com', password='bob pw')
        sent = os.path.join(self.scratch.name, 'sent.bin')
        with open(sent, 'wb') as f:
            f.write(os.urandom(FILE_BYTES))
        outgoing = alice.ok(op='send', to='bob@example.com', files=[sent], message='m')['id']
        offer = bob.ok(op='wait', id=None, state='waiting_acceptance')['transaction']
        bob.ok(op='accept', id=offer['id'])

        # The listeners come up with the transfer.
        ports = []
        end = time.monotonic() + LISTENER_WAIT
        while not ports and time.monotonic() < end:
            ports = listening_ports(alice.process.pid) + listening_ports(bob.process.pid)
            time.sleep(0.02)
        self.assertTrue(ports, 'no peer listener came up within %d s' % LISTENER_WAIT)
        for port in ports:
            self.attack(port)
        # The engine threads answer while the connections hang on them.
        for one in (alice, bob):
            self.assertEqual(one.ok(op='device')['status'], 0)

        bob.ok(op='wait', id=offer['id'], state='finished', timeout=120)
        alice.ok(op='wait', id=outgoing, state='finished')
        with open(sent, 'rb') as a, \
                open(os.path.join(self.scratch.name, 'bob', 'Downloads', 'sent.bin'), 'rb') as b:
            self.assertTrue(a.read() == b.read(), 'the file arrived changed')
        for one in (alice, bob):
            self.assertEqual(one.close()[1], 0)


if __name__ == '__main__':
    unittest.main()
