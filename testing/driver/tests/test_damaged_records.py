"""A transfer whose resume records were damaged while both engines were
stopped: each engine starts, tells in its log what it could not use (and
moves an unreadable record aside, so that a folder in its place does not
stop the fresh one's saves), and the file still arrives whole; a damaged
transaction record is kept aside under the user's quarantine folder, never
removed."""
import glob
import os
import shutil
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'service', 'tests'))
sys.path.insert(0, HERE)

from driver_process import DRIVER, AtService, Driver, driver_environment  # noqa: E402

FILE_BYTES = 400000
# The receiver asks for one byte at a time at first, so that the transfer is
# still going on when it is paused.
SLOW = {'TOLVANE_PEER_BLOCK_SIZE': '1', 'TOLVANE_PEER_READERS': '1'}
# Seconds both sides may take to save their records once blocks come: far
# beyond what they take, for a loaded machine.
RECORDS_WAIT = 60


def half(data):
    return data[:len(data) // 2]


def garbage(_):
    return b'\xff\xfe\x00not a record\x01' * 8


def wrong_types(_):
    return b'{"root": [true], "total": "many", "files": {"id": null}}'


# (whose record, its file name, what happens to it, what the log then says)
RECEIVER_CASES = [
    ('bob', 'reception.json', half, 'reception record'),
    ('bob', 'reception.json', garbage, 'reception record'),
    ('bob', 'reception.json', wrong_types, 'reception record'),
    ('bob', 'reception.json', 'folder', 'reception record'),
    ('bob', 'machine.state', garbage, None),
]
SENDER_CASES = [
    ('alice', 'machine.state', garbage, None),
    ('alice', 'source.json', half, 'snapshot'),
    ('alice', 'source.json', wrong_types, 'snapshot'),
    ('alice', 'source.json', 'folder', 'snapshot'),
]


@unittest.skipUnless(DRIVER and os.path.exists(DRIVER), 'TOLVANE_DRIVER names no driver')
class DamagedRecords(AtService):
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.round = 0

    def driver(self, home, extra=None, log='engine.log'):
        os.makedirs(os.path.join(home, 'Downloads'), exist_ok=True)
        env = {'TOLVANE_ENGINE_LOG': os.path.join(home, log)}
        env.update(extra or {})
        one = Driver(driver_environment(home, self.service.ready['api_port'], env))
        self.addCleanup(one.kill)
        self.assertTrue(one.ready, one.first)
        return one

    def paused_transfer(self, folder):
        """Alice's and Bob's homes in `folder` with a paused transfer between
        them, both engines stopped; (the file sent, the two logins)."""
        self.round += 1
        logins = ('alice%d@example.com' % self.round, 'bob%d@example.com' % self.round)
        alice = self.driver(os.path.join(folder, 'alice'))
        bob = self.driver(os.path.join(folder, 'bob'), SLOW)
        alice.ok(op='register', name='Alice', login=logins[0], password='alice pw')
        bob.ok(op='register', name='Bob', login=logins[1], password='bob pw')
        sent = os.path.join(folder, 'sent.bin')
        with open(sent, 'wb') as f:
            f.write(os.urandom(FILE_BYTES))
        outgoing = alice.ok(op='send', to=logins[1], files=[sent], message='resumed')['id']
        offer = bob.ok(op='wait', id=None, state='waiting_acceptance')['transaction']
        bob.ok(op='accept', id=offer['id'])
        bob.ok(op='wait', id=offer['id'], state='transferring')
        # Both sides save their records now and then while blocks come.
        end = time.monotonic() + RECORDS_WAIT
        while time.monotonic() < end and not all(
                self.records(folder, who, name) for who, name in
                (('alice', 'source.json'), ('alice', 'machine.state'),
                 ('bob', 'reception.json'), ('bob', 'machine.state'))):
            time.sleep(0.05)
        bob.ok(op='pause', id=offer['id'])
        alice.ok(op='wait', id=outgoing, state='paused')
        for one in (alice, bob):
            self.assertEqual(one.close(), ({'reply': 'quit', 'status': 0}, 0))
        return sent, logins

    @staticmethod
    def records(folder, who, name):
        return glob.glob(os.path.join(folder, who, '.local/share/tolvane/users/*/transactions/'
                                      'tx-*', name))

    def record(self, folder, who, name):
        found = self.records(folder, who, name)
        self.assertEqual(len(found), 1, '%s of %s: %s' % (name, who, found))
        return found[0]

    def damage(self, path, how):
        if how == 'folder':
            os.remove(path)
            os.makedirs(path)
            return
        with open(path, 'rb') as f:
            data = f.read()
        with open(path, 'wb') as f:
            f.write(how(data))

    def test_damaged_records_of_the_receiver_start_afresh_and_the_file_arrives_whole(self):
        self.run_cases(RECEIVER_CASES)

    def test_damaged_records_of_the_sender_start_afresh_and_the_file_arrives_whole(self):
        self.run_cases(SENDER_CASES)

    def run_cases(self, cases):
        for who, name, how, told in cases:
            label = '%s %s %s' % (who, name, how if isinstance(how, str) else how.__name__)
            with self.subTest(label):
                folder = os.path.join(self.scratch.name, 'round%d' % (self.round + 1))
                sent, logins = self.paused_transfer(folder)
                damaged = self.record(folder, who, name)
                self.damage(damaged, how)

                alice = self.driver(os.path.join(folder, 'alice'), log='again.log')
                bob = self.driver(os.path.join(folder, 'bob'), log='again.log')
                alice.ok(op='login', login=logins[0], password='alice pw')
                bob.ok(op='login', login=logins[1], password='bob pw')
                mine = bob.ok(op='list')['transactions']
                self.assertEqual(len(mine), 1, mine)
                bob.ok(op='resume', id=mine[0]['id'])
                bob.ok(op='wait', id=mine[0]['id'], state='finished')
                alice.ok(op='wait', id=alice.ok(op='list')['transactions'][0]['id'],
                         state='finished')
                self.assert_arrived_alone(sent, folder)
                for one in (alice, bob):
                    self.assertEqual(one.close()[1], 0)
                if told:
                    with open(os.path.join(folder, who, 'again.log'), encoding='utf-8',
                              errors='replace') as log:
                        said = [line for line in log if 'unreadable' in line]
                    self.assertTrue(any(told in line for line in said), said)
                    # The interface hears of the record kept aside, once.
                    aside = [e['texts'][:2] for e in (alice if who == 'alice' else bob).events
                             if e.get('event') == 'file_set_aside']
                    self.assertEqual(aside, [[damaged, damaged + '.corrupt']])

    def assert_arrived_alone(self, sent, folder):
        """The file arrived byte-equal, and no partial file of an earlier try
        stayed beside it."""
        downloads = os.path.join(folder, 'bob', 'Downloads')
        with open(sent, 'rb') as a, open(os.path.join(downloads, 'sent.bin'), 'rb') as b:
            self.assertTrue(a.read() == b.read(), 'the file arrived changed')
        self.assertEqual(sorted(os.listdir(downloads)), ['sent.bin'])

    def test_a_receiver_that_lost_its_paused_transaction_gets_it_back_paused_and_resumes(self):
        folder = os.path.join(self.scratch.name, 'lost')
        sent, logins = self.paused_transfer(folder)
        # The receiver's whole transaction folder is gone: it learns of the
        # transaction from the service again.
        shutil.rmtree(os.path.dirname(self.record(folder, 'bob', 'transaction_state.json')))

        alice = self.driver(os.path.join(folder, 'alice'), log='again.log')
        bob = self.driver(os.path.join(folder, 'bob'), log='again.log')
        alice.ok(op='login', login=logins[0], password='alice pw')
        bob.ok(op='login', login=logins[1], password='bob pw')
        mine = bob.ok(op='list')['transactions']
        self.assertEqual(len(mine), 1, mine)
        bob.ok(op='wait', id=mine[0]['id'], state='paused')
        bob.ok(op='resume', id=mine[0]['id'])
        bob.ok(op='wait', id=mine[0]['id'], state='finished')
        alice.ok(op='wait', id=alice.ok(op='list')['transactions'][0]['id'], state='finished')
        self.assert_arrived_alone(sent, folder)
        for one in (alice, bob):
            self.assertEqual(one.close()[1], 0)

    def test_a_damaged_transaction_record_is_kept_aside_and_the_send_ends_with_a_reason(self):
        folder = os.path.join(self.scratch.name, 'kept')
        _, logins = self.paused_transfer(folder)
        snapshot = self.record(folder, 'alice', 'transaction_state.json')
        with open(snapshot, 'rb') as f:
            whole = f.read()
        self.damage(snapshot, half)

        alice = self.driver(os.path.join(folder, 'alice'), log='again.log')
        alice.ok(op='login', login=logins[0], password='alice pw')
        mine = alice.ok(op='list')['transactions']
        self.assertEqual(len(mine), 1, mine)
        ended = alice.ok(op='wait', id=mine[0]['id'], state='failed')['transaction']
        self.assertEqual(ended['reason'], 'interrupted on this device: sending again')
        kept = glob.glob(os.path.join(folder, 'alice', '.local/share/tolvane/users/*/quarantine/'
                                      'tx-*', 'transaction_state.json'))
        self.assertEqual(len(kept), 1, kept)
        with open(kept[0], 'rb') as f:
            self.assertEqual(f.read(), half(whole))
        aside = [e['texts'][:2] for e in alice.events if e.get('event') == 'file_set_aside']
        self.assertEqual(aside, [[os.path.dirname(snapshot), os.path.dirname(kept[0])]])
        self.assertEqual(alice.close()[1], 0)


if __name__ == '__main__':
    unittest.main()
