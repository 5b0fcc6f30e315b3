"""Service answers the engine cannot use, through the real engine: answers
of the wrong form, cut connections and a body larger than the engine holds
end the sign-in or the send with a reason written for a person, and the
engine goes on (the next sign-in or send works)."""
import json
import os
import socket
import sys
import threading
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'service', 'tests'))
sys.path.insert(0, HERE)

from driver_process import DRIVER, AtService, Driver, driver_environment  # noqa: E402

UNREADABLE = 'data could not be read: it is not in the form this version expects'
# Seconds a sign-in goes on trying an answer that does not come.
SIGN_IN_SECONDS = '4'

# Answers of the sign-in's requests: (route, scripted answer).
SIGN_IN_ANSWERS = [
    ('login_path', {'body': ''}),
    ('login_path', {'body': 'not json'}),
    ('login_path', {'body': {}}),
    ('login_path', {'body': [1, 2]}),
    ('login_path', {'body': {'id': [1], 'login': 5, 'name': {'x': 1}}}),
    ('login_path', {'body': '[' * 100000}),
    ('snapshot_path', {'body': {}}),
    ('snapshot_path', {'body': {'users': 'none', 'transactions': 7}}),
    ('snapshot_path', {'body': '{"users": [' + '{"id": "u"},' * 1000}),
]
# Connections cut before a whole answer: the sign-in tries until its limit.
CUT_ANSWERS = [
    ('login_path', {'close': True}),
    ('login_path', {'truncate': True, 'body': {'id': 'x'}}),
    ('snapshot_path', {'close': True}),
]
# Answers to a send's requests: (route, scripted answer, the reason's start).
SEND_ANSWERS = [
    ('transactions_path', {'body': {}}, UNREADABLE),
    ('transactions_path', {'body': 'not json'}, UNREADABLE),
    ('transaction_item_path', {'body': {'status': 'new'}}, UNREADABLE),
    ('transactions_path', {'close': True}, 'cannot reach '),
]


class EndlessAnswers:
    """A tiny HTTP server that answers every request with an endless body,
    announced (`length`) or chunked; `sent` counts the body bytes it got
    out."""

    def __init__(self, announced):
        self.announced = announced
        self.sent = 0
        self.listener = socket.create_server(('127.0.0.1', 0))
        self.port = self.listener.getsockname()[1]
        self.stopped = False
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while not self.stopped:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        chunk = b'a' * (1 << 20)
        try:
            connection.recv(65536)
            head = (b'Content-Length: 4000000000\r\n' if self.announced
                    else b'Transfer-Encoding: chunked\r\n')
            connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n' + head +
                               b'\r\n' + (b'"' if self.announced else b''))
            while not self.stopped:
                if self.announced:
                    connection.sendall(chunk)
                else:
                    connection.sendall(b'%x\r\n' % len(chunk) + chunk + b'\r\n')
                self.sent += len(chunk)
        except OSError:
            pass
        finally:
            connection.close()

    def stop(self):
        self.stopped = True
        self.listener.close()


@unittest.skipUnless(DRIVER and os.path.exists(DRIVER), 'TOLVANE_DRIVER names no driver')
class ServiceAnswers(AtService):
    maxDiff = None

    def control(self, method, path, body=None):
        request = urllib.request.Request(
            self.service.control + path, method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={'Content-Type': 'application/json'})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.read()

    def driver(self, name, port=None):
        home = os.path.join(self.scratch.name, name)
        os.makedirs(os.path.join(home, 'Downloads'), exist_ok=True)
        one = Driver(driver_environment(home, port or self.service.ready['api_port'],
                                        {'SERVER_RETRY_SECONDS': SIGN_IN_SECONDS,
                                         'TOLVANE_SIGN_IN_SECONDS': SIGN_IN_SECONDS}))
        self.addCleanup(one.kill)
        self.assertTrue(one.ready, one.first)
        return one

    def signed_out(self, name, login):
        one = self.driver(name)
        one.ok(op='register', name=name, login=login, password='pw')
        one.ok(op='logout')
        return one

    def answer_with(self, route, answer):
        self.control('DELETE', '/script')
        self.control('POST', '/script', dict(route=route, times=0, **answer))

    def test_unreadable_sign_in_answers_end_the_sign_in_with_the_reason(self):
        alice = self.signed_out('alice', 'alice@example.com')
        for route, answer in SIGN_IN_ANSWERS:
            with self.subTest(route=route, answer=str(answer)[:60]):
                self.answer_with(route, answer)
                reply = alice.run(op='login', login='alice@example.com', password='pw')
                self.assertEqual((reply['status'], reply['error']),
                                 (-3, 'sign-in failed: ' + UNREADABLE))
                self.control('DELETE', '/script')
                alice.ok(op='login', login='alice@example.com', password='pw')
                alice.ok(op='logout')
        self.assertEqual(alice.close()[1], 0)

    def test_cut_answers_end_the_sign_in_as_a_service_out_of_reach(self):
        alice = self.signed_out('alice', 'alice@example.com')
        for route, answer in CUT_ANSWERS:
            with self.subTest(route=route, answer=str(answer)):
                self.answer_with(route, answer)
                reply = alice.run(op='login', login='alice@example.com', password='pw')
                self.assertEqual(reply['status'], -2, reply)
                self.assertTrue(reply['error'].startswith('the service cannot be reached'), reply)
                self.control('DELETE', '/script')
                alice.ok(op='login', login='alice@example.com', password='pw')
                alice.ok(op='logout')
        self.assertEqual(alice.close()[1], 0)

    def test_an_answer_too_large_is_refused_and_said_so(self):
        # An announced length is refused before the body is read; a chunked
        # one is cut at the limit held in memory.
        for announced in (True, False):
            with self.subTest(announced=announced):
                endless = EndlessAnswers(announced)
                self.addCleanup(endless.stop)
                one = self.driver('endless-%s' % announced, endless.port)
                reply = one.run(op='login', login='alice@example.com', password='pw')
                self.assertEqual(reply['status'], -3, reply)
                self.assertRegex(reply['error'], r'^sign-in failed: the answer of http://\S+/api/'
                                 r'session/login is too large: more than 268435456 bytes$')
                if announced:
                    self.assertLess(endless.sent, 64 << 20)
                else:
                    self.assertGreater(endless.sent, 256 << 20)
                self.assertEqual(one.run(op='device')['status'], 0)
                self.assertEqual(one.close()[1], 0)

    def test_unusable_answers_to_a_send_fail_it_with_the_reason_and_the_next_goes(self):
        alice = self.driver('alice')
        alice.ok(op='register', name='Alice', login='alice@example.com', password='pw')
        bob = self.driver('bob')
        bob.ok(op='register', name='Bob', login='bob@example.com', password='pw')
        sent = os.path.join(self.scratch.name, 'note.txt')
        with open(sent, 'w') as f:
            f.write('hello')
        for route, answer, reason in SEND_ANSWERS:
            with self.subTest(route=route, answer=str(answer)):
                self.answer_with(route, answer)
                # A row that fails leaves no answer behind for the next ones.
                try:
                    outgoing = alice.ok(op='send', to='bob@example.com', files=[sent],
                                        message=route)['id']
                    # Whenever it shows a reason, it is this send's own, not
                    # that of an earlier send which the service never knew
                    # either.
                    shown = {t['id']: t for t in alice.ok(op='list')['transactions']}[outgoing]
                    self.assertTrue(shown.get('reason', reason).startswith(reason), shown)
                    ended = alice.ok(op='wait', id=outgoing, state='failed')['transaction']
                    self.assertTrue(ended['reason'].startswith(reason), ended)
                finally:
                    self.control('DELETE', '/script')
        outgoing = alice.ok(op='send', to='bob@example.com', files=[sent], message='last')['id']
        alice.ok(op='wait', id=outgoing, state='waiting_acceptance')
        for one in (alice, bob):
            self.assertEqual(one.close()[1], 0)


if __name__ == '__main__':
    unittest.main()
