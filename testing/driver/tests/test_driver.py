"""The test driver against the local service, as the end-to-end tests use it."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'service', 'tests'))

from driver_process import DRIVER, AtService, Driver, driver_environment  # noqa: E402


@unittest.skipUnless(DRIVER and os.path.exists(DRIVER), 'TOLVANE_DRIVER names no driver')
class DriverTest(AtService):

    def driver(self, name):
        home = os.path.join(self.scratch.name, name)
        os.makedirs(home)
        return Driver(driver_environment(home, self.service.ready['api_port'], {
            'TOLVANE_NOTIFICATION_PORT': str(self.service.ready['notify_port'])}))

    def test_commands_answer_once_and_sends_take_ids_one_two_three(self):
        letter = os.path.join(self.scratch.name, 'letter.txt')
        with open(letter, 'w') as f:
            f.write('dear bob')
        bob = self.driver('bob')
        self.assertEqual(bob.run(op='register', name='Bob', login='bob@example.com',
                                 password='bob password')['status'], 0)
        alice = self.driver('alice')
        self.assertEqual(alice.run(op='register', name='Alice', login='alice@example.com',
                                   password='alice password')['status'], 0)
        bad = alice.run(op='login', login='alice@example.com', password='wrong')
        self.assertEqual(bad['status'], -10101)
        self.assertIn('error', bad)
        good = alice.run(op='login', login='alice@example.com', password='alice password')
        self.assertEqual(good['status'], 0)
        self.assertNotEqual(good['user'], 0)

        device = alice.run(op='device')
        self.assertEqual(device['status'], 0)
        ids = [alice.run(op='send', to='bob@example.com', files=[letter], message='one')['id'],
               alice.run(op='send', to='bob@example.com', files=[letter], message='two')['id'],
               alice.run(op='link', files=[letter], message='three')['id']]
        self.assertEqual(ids, [1, 2, 3])
        refused = alice.run(op='send_device', device='not-a-device', files=[letter])
        self.assertEqual((refused['id'], refused['status']), (0, -3))
        listed = alice.run(op='list')
        self.assertEqual(sorted(t['id'] for t in listed['transactions']), [1, 2, 3])
        self.assertEqual({t['kind'] for t in listed['transactions']}, {'peer', 'link'})
        timed_out = alice.run(op='wait', id=1, state='finished', timeout=0.2)
        self.assertNotEqual(timed_out['status'], 0)
        self.assertEqual(timed_out['transaction']['id'], 1)
        unknown = alice.run(op='dance')
        self.assertNotEqual(unknown['status'], 0)
        self.assertEqual(alice.run(op='accept', id=77)['status'], -3)
        self.assertIn('login_result', {e.get('event') for e in alice.events})

        for one in (alice, bob):
            reply, status = one.close()
            self.assertEqual((reply['status'], status), (0, 0))

    def test_lines_it_cannot_read_are_answered_with_what_is_wrong(self):
        erin = self.driver('erin')
        rows = [
            ('not json', 'error', 'the line is not JSON (at byte 2)'),
            ('[1, 2]', 'error', 'a command is one JSON object: {"op": ...}'),
            ('{"op": 5}', 'error', "bad command: the field 'op' must be a text"),
            ('{"op": "send", "files": []}', 'send', "bad command: the field 'to' is missing"),
            ('{"op": "send", "to": "a@b.c", "files": "x"}', 'send',
             "bad command: the field 'files' must be a list of paths"),
            ('{"op": "link", "files": [7]}', 'link', "bad command: the field 'files' must be a text"),
            ('{"op": "accept", "id": "x"}', 'accept', "bad command: the field 'id' must be a number"),
            ('{"op": "accept", "id": -1}', 'accept',
             "bad command: the field 'id' must be a whole number from 0 to 4294967295"),
            ('{"op": "report_event", "code": 1, "properties": 5}', 'report_event',
             "bad command: the field 'properties' must be an object"),
        ]
        for line, reply, error in rows:
            with self.subTest(line):
                answer = erin.run_line(line)
                self.assertEqual((answer['reply'], answer['status'], answer['error']),
                                 (reply, -3, error))
        waited = erin.run(op='wait', id=5, state='finished', timeout=-1e300)
        self.assertEqual(waited['error'], 'timed out waiting for state finished')
        self.assertEqual(erin.run(op='device')['status'], 0, 'the driver goes on')
        reply, status = erin.close()
        self.assertEqual((reply['status'], status), (0, 0))


if __name__ == '__main__':
    unittest.main()
