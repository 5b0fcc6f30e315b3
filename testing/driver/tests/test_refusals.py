"""What a person meets when an operation cannot succeed, through the real
engine, as the driver shows it: each bad input answers with the status and
the reason testing/driver/README.md documents, and leaves nothing behind;
refusals of the service say what their codes mean."""
import json
import os
import sys
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'service', 'tests'))
sys.path.insert(0, HERE)

from harness import WIRE  # noqa: E402
from driver_process import DRIVER, AtService, Driver, driver_environment  # noqa: E402

# The superuser reads and writes through any permission: the engines then
# run as nobody, so that an unreadable file and a read-only folder are so.
NOBODY = 65534
AS_NOBODY = ['setpriv', '--reuid=%d' % NOBODY, '--regid=%d' % NOBODY, '--clear-groups', '--']


@unittest.skipUnless(DRIVER and os.path.exists(DRIVER), 'TOLVANE_DRIVER names no driver')
class Refusals(AtService):

    def setUp(self):
        super().setUp()
        os.chmod(self.scratch.name, 0o755)
        self.root = os.geteuid() == 0

    def home(self, name):
        home = os.path.join(self.scratch.name, name)
        os.makedirs(os.path.join(home, 'Downloads'))
        if self.root:
            for folder in (home, os.path.join(home, 'Downloads')):
                os.chown(folder, NOBODY, NOBODY)
        return home

    def driver(self, home):
        one = Driver(driver_environment(home, self.service.ready['api_port']),
                     AS_NOBODY if self.root else ())
        self.addCleanup(one.kill)
        return one

    def hits(self, route):
        with urllib.request.urlopen(self.service.control + '/hits', timeout=30) as answer:
            return json.loads(answer.read()).get(route, 0)

    def file(self, name, mode=0o644, data=b'some bytes\n'):
        path = os.path.join(self.scratch.name, name)
        with open(path, 'wb') as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def test_bad_inputs_are_refused_with_their_reasons_and_leave_nothing(self):
        alice_home, bob_home = self.home('alice'), self.home('bob')
        alice, bob = self.driver(alice_home), self.driver(bob_home)
        alice.ok(op='register', name='Alice', login='alice@example.com', password='alice pw')
        bob.ok(op='register', name='Bob', login='bob@example.com', password='bob pw')
        letter = self.file('letter.txt')
        missing = os.path.join(self.scratch.name, 'no such file.txt')
        locked = self.file('locked.txt', mode=0)
        pipe = os.path.join(self.scratch.name, 'a pipe')
        os.mkfifo(pipe)
        # File names are bytes: one that is not UTF-8 cannot be a chosen file
        # (the record keeps chosen paths as text); one with a control
        # character is carried as it is (below).
        latin = os.path.join(os.fsencode(self.scratch.name), b'caf\xe9.txt')
        with open(latin, 'wb') as f:
            f.write(b'latin-1 name')
        sends = [
            ('missing file', dict(op='send', to='bob@example.com', files=[letter, missing]),
             -20, '%s does not exist' % missing),
            ('unreadable file', dict(op='link', files=[locked]),
             -21, '%s cannot be read: Permission denied' % locked),
            ('not a file', dict(op='send', to='bob@example.com', files=[pipe]),
             -21, '%s is neither a file nor a folder' % pipe),
            ('a name that is not UTF-8',
             dict(op='send', to='bob@example.com', files=[{'bytes': latin.hex()}]),
             -6, '%s/caf\ufffd.txt cannot be sent: its name is not UTF-8 text, which the '
             "transfer's record needs (a folder that holds it can be sent)" % self.scratch.name),
            ('no file', dict(op='send', to='bob@example.com', files=[]),
             -20, 'there is nothing to send: no file was given'),
            ('unknown recipient', dict(op='send', to='robert', files=[letter]),
             -103, 'nobody is known as "robert": give a user or an e-mail address'),
            ('non-address recipient', dict(op='send', to='bob@', files=[letter]),
             -210, '"bob@" is not an e-mail address'),
        ]
        created = self.hits('transactions_path') + self.hits('links_path')
        for label, command, status, reason in sends:
            with self.subTest(label):
                reply = alice.run(**command)
                self.assertEqual((reply['id'], reply['status'], reply['error']),
                                 (0, status, reason))
        self.assertEqual(alice.ok(op='list')['transactions'], [])
        self.assertEqual(self.hits('transactions_path') + self.hits('links_path'), created,
                         'nothing reached the service')

        # A download folder that cannot be written: the acceptance is refused
        # at once and the offer waits, with nothing written.
        read_only = os.path.join(self.scratch.name, 'read-only')
        os.makedirs(read_only)
        os.chmod(read_only, 0o555)
        bell = self.file('bell\a.txt')
        sent = alice.ok(op='send', to='bob@example.com', files=[letter, bell], message='hi')['id']
        offer = bob.ok(op='wait', id=None, state='waiting_acceptance', timeout=60)['transaction']
        reply = bob.run(op='accept', id=offer['id'], destination=read_only)
        self.assertEqual((reply['status'], reply['error']),
                         (-22, 'the download folder %s cannot be written: Permission denied'
                          % read_only))
        self.assertEqual(os.listdir(read_only), [])
        still = bob.ok(op='wait', id=offer['id'], state='waiting_acceptance', timeout=5)
        self.assertEqual(still['transaction']['state'], 'waiting_acceptance')
        # What was refused can still be done right.
        bob.ok(op='accept', id=offer['id'], destination=os.path.join(bob_home, 'Downloads'))
        bob.ok(op='wait', id=offer['id'], state='finished', timeout=60)
        alice.ok(op='wait', id=sent, state='finished', timeout=60)
        self.assertEqual(sorted(os.listdir(os.path.join(bob_home, 'Downloads'))),
                         ['bell\a.txt', 'letter.txt'], 'names arrive as sent')

        # A second engine on the same home refuses to start and changes
        # nothing of the first.
        device = alice.ok(op='device')['device']
        engine_home = os.path.join(alice_home, '.local', 'share', 'tolvane')
        before = sorted(os.listdir(engine_home))
        second = self.driver(alice_home)
        self.assertEqual(second.first['event'], 'engine_failed')
        status, error = second.end()
        self.assertEqual(status, 2)
        # setpriv runs the driver in its own process: the holder is Alice's driver.
        self.assertEqual(second.first['error'],
                         'another Tolvane engine (process %d) is using the home folder %s'
                         % (alice.process.pid, engine_home))
        self.assertIn(second.first['error'], error)
        self.assertEqual(sorted(os.listdir(engine_home)), before)
        self.assertEqual(alice.ok(op='device')['device'], device)

        for one in (alice, bob):
            self.assertEqual(one.close()[1], 0)
        for home in (alice_home, bob_home):
            with open(os.path.join(home, 'engine.log'), 'rb') as log:
                self.assertNotIn(b'\x1b[', log.read(), 'a log file holds colour codes')

    def test_an_unreachable_service_is_told_at_once_as_retrying(self):
        home = self.home('erin')
        closed = self.service.ready['api_port']
        self.assertEqual(self.service.stop(), 0)
        erin = Driver(driver_environment(home, closed, {'TOLVANE_SIGN_IN_SECONDS': '3'}),
                      AS_NOBODY if self.root else ())
        self.addCleanup(erin.kill)
        reply = erin.run(op='login', login='erin@example.com', password='pw')
        # The first attempt's failure came while the sign-in still waited.
        told = [e for e in erin.events if e.get('event') == 'connection_status']
        self.assertTrue(told, erin.events)
        self.assertEqual((told[0]['connected'], told[0]['retrying']), (False, True))
        unreachable = 'the service cannot be reached: http://127.0.0.1:%d' % closed
        self.assertEqual(told[0]['reason'], unreachable)
        self.assertEqual((reply['status'], reply['error']), (-2, unreachable))
        self.assertEqual(erin.close()[1], 0)
        # Another program may hold the freed port by now: any port will do
        # for the service the test's end stops.
        self.service.start()

    def test_account_refusals_say_what_their_codes_mean(self):
        meanings = WIRE.table['codes']['meanings']
        carol = self.driver(self.home('carol'))
        carol.ok(op='register', name='Carol', login='carol@example.com', password='pw one')
        carol.ok(op='logout')
        rows = [
            ('login taken', dict(name='Carol', login='carol@example.com'), -10003,
             'account_10003'),
            ('name empty', dict(name=' ', login='dave@example.com'), -220, 'account_220'),
            ('not an address', dict(name='Dave', login='dave'), -210, 'account_210'),
        ]
        for label, fields, status, code in rows:
            with self.subTest(label):
                reply = carol.run(op='register', password='pw two', **fields)
                self.assertEqual((reply['status'], reply['error']), (status, meanings[code]))
        reply = carol.run(op='login', login='carol@example.com', password='wrong')
        self.assertEqual((reply['status'], reply['error']), (-10101, meanings['access_denied']))
        self.assertEqual(carol.close()[1], 0)


if __name__ == '__main__':
    unittest.main()
