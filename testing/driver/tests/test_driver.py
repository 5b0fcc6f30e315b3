"""The test driver against the local service, as the end-to-end tests use it."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'service', 'tests'))

from harness import ServiceProcess, keys_dir  # noqa: E402

DRIVER = os.environ.get('TOLVANE_DRIVER')
# Seconds one reply may take.
REPLY_TIMEOUT = 60


class Driver:
    """One driver process: commands in, replies and events out."""

    def __init__(self, env):
        self.process = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, env=env)
        self.events = []
        ready = self.next_line()
        assert ready.get('event') == 'ready', ready

    def next_line(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError('the driver ended')
        return json.loads(line)

    def run(self, **command):
        self.process.stdin.write(json.dumps(command) + '\n')
        self.process.stdin.flush()
        while True:
            line = self.next_line()
            if 'reply' in line:
                return line
            self.events.append(line)

    def close(self):
        reply = self.run(op='quit')
        self.process.stdin.close()
        status = self.process.wait(timeout=REPLY_TIMEOUT)
        self.process.stdout.close()
        return reply, status


@unittest.skipUnless(DRIVER and os.path.exists(DRIVER), 'TOLVANE_DRIVER names no driver')
class DriverTest(unittest.TestCase):

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.service = ServiceProcess(os.path.join(self.scratch.name, 'data'),
                                      keys_dir(self.scratch.name),
                                      os.path.join(self.scratch.name, 'service.log')).start()

    def tearDown(self):
        self.assertEqual(self.service.stop(), 0)
        self.scratch.cleanup()

    def driver(self, name):
        home = os.path.join(self.scratch.name, name)
        os.makedirs(home)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith('TOLVANE_') and not key.startswith('XDG_')}
        env.update({'HOME': home, 'TOLVANE_API_PORT': str(self.service.ready['api_port']),
                    'TOLVANE_NOTIFICATION_PORT': str(self.service.ready['notify_port']),
                    'TOLVANE_ENGINE_LOG': os.path.join(home, 'engine.log')})
        return Driver(env)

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


if __name__ == '__main__':
    unittest.main()
