"""Starts the local service as a separate process on free loopback ports with
a fresh data folder, and talks to it as the client does."""
import asyncio
import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest

import aiohttp

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE_DIR = os.path.dirname(HERE)
sys.path.insert(0, SERVICE_DIR)

import make_keys  # noqa: E402
import passwords  # noqa: E402
import wire  # noqa: E402

WIRE = wire.WireNames()
K = WIRE.key


def wire_body(**members):
    """A request body from system names to values, spelled for the wire."""
    return {K(name): value for name, value in members.items()}

DEVICE = '0f0e0d0c-0b0a-4908-8706-050403020100'
OTHER_DEVICE = '1f1e1d1c-1b1a-4918-9716-151413121110'
START_TIMEOUT = 30
# The service's password hashes under a cheap cost (log2 of the scrypt
# rounds): a busy machine still answers a password change within the client's
# limits.
HASH_COST = 10


def keys_dir(scratch):
    """The build tree's service keys when there are any, else keys made for the test."""
    folder = os.environ.get('TOLVANE_SERVICE_KEYS_DIR')
    if folder and os.path.exists(os.path.join(folder, 'authority.pem')):
        return folder
    folder = os.path.join(scratch, 'keys')
    os.makedirs(folder, exist_ok=True)
    make_keys.make_authority(folder)
    make_keys.make_certificate(folder)
    return folder


class ServiceProcess:
    """One service process; `start` waits for its ready line."""

    def __init__(self, data_dir, keys, log_file, extra_args=()):
        self.data_dir = data_dir
        self.extra_args = list(extra_args)
        self.keys = keys
        self.log_file = log_file
        self.process = None
        self.ready = None

    def start(self, port=0):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(SERVICE_DIR, 'service.py'), '--data-dir',
             self.data_dir, '--keys-dir', self.keys, '--port', str(port), '--control-port', '0',
             '--log-file', self.log_file, '--hash-cost', str(HASH_COST)] + self.extra_args,
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith('service-ready '):
            if line:
                self.process.kill()
            status = self.process.wait(timeout=START_TIMEOUT)
            raise RuntimeError('the service did not start (status %s): %r' % (status, line))
        self.ready = json.loads(line[len('service-ready '):])
        return self

    def stop(self):
        """SIGTERM, then the exit status."""
        if self.process is None:
            return None
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=START_TIMEOUT)
        self.process.stdout.close()
        self.process = None
        return status

    @property
    def api(self):
        return 'http://127.0.0.1:%d' % self.ready['api_port']

    @property
    def control(self):
        return 'http://127.0.0.1:%d' % self.ready['control_port']


class ServiceTest(unittest.IsolatedAsyncioTestCase):
    """A fresh service and an HTTP session with its own cookie jar per test."""

    async def asyncSetUp(self):
        # Starting and stopping the process blocks the loop on purpose.
        asyncio.get_running_loop().slow_callback_duration = 60
        self.scratch = tempfile.TemporaryDirectory()
        self.log_path = os.path.join(self.scratch.name, 'service.log')
        self.service = ServiceProcess(os.path.join(self.scratch.name, 'data'),
                                      keys_dir(self.scratch.name), self.log_path,
                                      self.service_args()).start()
        self.http = self.new_client()

    def service_args(self):
        """Further command-line arguments of the service a test starts."""
        return []

    async def asyncTearDown(self):
        await self.http.close()
        self.assertEqual(self.service.stop(), 0)
        self.scratch.cleanup()

    def new_client(self):
        return aiohttp.ClientSession(cookie_jar=aiohttp.CookieJar(unsafe=True))

    async def call(self, name, *params, method=None, body=None, raw=None, client=None,
                   suffix=False, query=None):
        """(status, JSON or text answer, headers) of one request to a named route."""
        route = WIRE.route(name)
        method = method or route.methods[0]
        path = WIRE.build_path(name, *params, suffix=suffix)
        data = raw if raw is not None else (
            (json.dumps(body) + '\n').encode() if body is not None else None)
        async with (client or self.http).request(method, self.service.api + path, data=data,
                                                 params=query, allow_redirects=False) as answer:
            text = await answer.text()
            try:
                value = json.loads(text)
            except ValueError:
                value = text
            return answer.status, value, answer.headers

    async def control(self, method, path, body=None):
        async with self.http.request(method, self.service.control + path,
                                     json=body) as answer:
            self.assertLess(answer.status, 300, await answer.text())
            return await answer.json()

    async def create_account(self, login='alice@example.com', password='secret one',
                             name='Alice', client=None):
        status, answer, _ = await self.call('account_path', client=client, body=wire_body(
            login=login, name=name,
            password_hash=passwords.hash_credentials(WIRE, login.lower(), password),
            password_hash_2=passwords.hash_password(WIRE, password),
            signup_text=WIRE.text('signup_text')))
        self.assertEqual(status, 200, answer)
        self.assertTrue(answer[K('succeeded')], answer)
        return answer

    def sign_in_body(self, login='alice@example.com', password='secret one', device=DEVICE):
        return wire_body(info_1='a', login=login,
                         password_hash=passwords.hash_credentials(WIRE, login, password),
                         password_hash_2=passwords.hash_password(WIRE, password),
                         device_id=device, platform='linux')

    async def sign_in(self, client=None, **kwargs):
        status, answer, _ = await self.call('login_path', body=self.sign_in_body(**kwargs),
                                            client=client)
        self.assertEqual(status, 200, answer)
        return answer

    def service_log(self):
        with open(self.log_path, encoding='utf-8') as f:
            return f.read()


class TwoAccountsTest(ServiceTest):
    """Two accounts, Alice signed in on this client, Bob on his own."""

    async def asyncSetUp(self):
        await super().asyncSetUp()
        self.alice = (await self.create_account())[K('result_text')]
        self.bob = (await self.create_account('bob@example.com', 'pw', 'Bob'))[K('result_text')]
        await self.sign_in()
        self.bob_client = self.new_client()
        await self.sign_in(client=self.bob_client, login='bob@example.com', password='pw',
                           device=OTHER_DEVICE)

    async def asyncTearDown(self):
        await self.bob_client.close()
        await super().asyncTearDown()
