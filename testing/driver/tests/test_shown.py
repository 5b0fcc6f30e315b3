"""What the interface is shown of transactions, through the real engine: an
offer's names and size before it is accepted, a finished sender's full
progress, the reason of every transaction that failed or ended other than
finished, on both sides, and a start that neither retries nor logs for what
is over."""
import json
import os
import sys
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'service', 'tests'))
sys.path.insert(0, HERE)

from driver_process import DRIVER, AtService, Driver, driver_environment  # noqa: E402


@unittest.skipUnless(DRIVER and os.path.exists(DRIVER), 'TOLVANE_DRIVER names no driver')
class Shown(AtService):
    """No storage is set: a link fails, which is the failure used here."""
    maxDiff = None

    def driver(self, name):
        home = os.path.join(self.scratch.name, name)
        os.makedirs(os.path.join(home, 'Downloads'), exist_ok=True)
        one = Driver(driver_environment(home, self.service.ready['api_port']))
        self.addCleanup(one.kill)
        return one

    def hits(self, route):
        with urllib.request.urlopen(self.service.control + '/hits', timeout=30) as answer:
            return json.loads(answer.read()).get(route, 0)

    def file(self, name, size):
        path = os.path.join(self.scratch.name, name)
        with open(path, 'wb') as f:
            f.write(os.urandom(size))
        return path

    def offer(self, bob, message):
        """Bob's record of the offer carrying `message`, once it waits for him."""
        for _ in range(100):
            for t in bob.ok(op='list')['transactions']:
                if t.get('message') == message and t['state'] == 'waiting_acceptance':
                    return t
            bob.run(op='wait', id=None, state='never', timeout=0.1)
        self.fail('no offer "%s" reached Bob' % message)

    def test_offers_progress_and_reasons_as_both_sides_see_them(self):
        alice, bob = self.driver('alice'), self.driver('bob')
        alice.ok(op='register', name='Alice', login='alice@example.com', password='alice pw')
        bob.ok(op='register', name='Bob', login='bob@example.com', password='bob pw')
        one, two = self.file('one.bin', 70000), self.file('two.txt', 5)

        sent = alice.ok(op='send', to='bob@example.com', files=[one, two], message='both')['id']
        offer = self.offer(bob, 'both')
        self.assertEqual(offer['files'], ['one.bin', 'two.txt'])
        # The interface is told the size before anything is accepted, also
        # when the offer reached it before the sender described its files.
        told = bob.wait_for_event(lambda e: e.get('event') == 'transaction' and
                                  e['id'] == offer['id'] and e['size'] == 70005, 30)
        self.assertIsNotNone(told, 'no record of the offer with its size')
        self.assertIn(told['state'], ('created', 'waiting_acceptance'))
        self.assertEqual(told['files'], ['one.bin', 'two.txt'])
        bob.ok(op='accept', id=offer['id'])
        bob.ok(op='wait', id=offer['id'], state='finished')
        done = alice.ok(op='wait', id=sent, state='finished')['transaction']
        self.assertEqual(done['progress'], 1.0)
        self.assertNotIn('reason', done)

        # Each way a transfer ends other than finished tells both sides why.
        rows = [
            ('declined', 'reject', 'bob', 'rejected',
             'the recipient declined it', 'the recipient declined it'),
            ('canceled by the sender', 'cancel', 'alice', 'canceled',
             'canceled on this device', 'canceled on the other side'),
            ('canceled by the recipient', 'cancel', 'bob', 'canceled',
             'canceled on the other side', 'canceled on this device'),
        ]
        for label, op, who, state, alice_reads, bob_reads in rows:
            with self.subTest(label):
                tid = alice.ok(op='send', to='bob@example.com', files=[one], message=label)['id']
                theirs = self.offer(bob, label)['id']
                if who == 'alice':
                    alice.ok(op=op, id=tid)
                else:
                    bob.ok(op=op, id=theirs)
                ended = alice.ok(op='wait', id=tid, state=state, timeout=30)['transaction']
                self.assertEqual(ended.get('reason'), alice_reads)
                ended = bob.ok(op='wait', id=theirs, state=state, timeout=30)['transaction']
                self.assertEqual(ended.get('reason'), bob_reads)

        lid = alice.ok(op='link', files=[two], message='shared')['id']
        failed = alice.ok(op='wait', id=lid, state='failed', timeout=30)['transaction']
        reason = failed.get('reason')
        self.assertEqual(reason, 'the service answered the link without a storage location')
        listed = {t['server_id']: t for t in alice.ok(op='list')['transactions']}
        self.assertEqual(alice.close()[1], 0)

        # A start: what is over is neither sent nor reported again, shows its
        # state and progress, and polling it logs nothing.
        updates = self.hits('transaction_values_path') + self.hits('transaction_update_path')
        alice = self.driver('alice')
        alice.ok(op='login', login='alice@example.com', password='alice pw')
        again = {}
        for _ in range(50):
            again = {t['server_id']: t for t in alice.ok(op='list')['transactions']}
            if len(again) == len(listed):
                break
            alice.run(op='wait', id=lid, state='never', timeout=0.1)
        self.assertEqual({k: (t['state'], t['progress']) for k, t in again.items()},
                         {k: (t['state'], t['progress']) for k, t in listed.items()})
        log = os.path.join(self.scratch.name, 'alice', 'engine.log')
        size = os.path.getsize(log)
        for _ in range(10):
            alice.ok(op='list')
        self.assertEqual(os.path.getsize(log), size, 'polling what is over logs')
        self.assertEqual(self.hits('transaction_values_path') +
                         self.hits('transaction_update_path'), updates)
        for one_driver in (alice, bob):
            self.assertEqual(one_driver.close()[1], 0)


if __name__ == '__main__':
    unittest.main()
