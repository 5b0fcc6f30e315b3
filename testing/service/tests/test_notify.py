"""The notification channel: handshake, pings, pushes and faults, as a client sees them."""
import asyncio
import hashlib
import json
import ssl
import time
import unittest

from harness import DEVICE, OTHER_DEVICE, K, WIRE, TwoAccountsTest, wire_body

KIND = WIRE.table['codes']['notification_kind']
CONNECT = WIRE.table['codes']['notification_connect']
GREETING = WIRE.text('notification_greeting')
WAIT = 10


def line(message):
    return json.dumps(message, separators=(',', ':')).encode() + b'\n'


class Client:
    """One notification connection, pinned to the build tree's certificate."""

    def __init__(self, test):
        self.test = test

    async def open(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        host, port = self.test.service.ready['host'], self.test.service.ready['notify_port']
        self.reader, self.writer = await asyncio.wait_for(
            asyncio.open_connection(host, port, ssl=context), WAIT)
        der = self.writer.get_extra_info('ssl_object').getpeercert(binary_form=True)
        self.fingerprint = hashlib.sha1(der).hexdigest()
        return self

    async def send(self, message):
        self.writer.write(line(message))
        await self.writer.drain()

    async def read(self):
        data = await asyncio.wait_for(self.reader.readline(), WAIT)
        return json.loads(data) if data else None

    async def connect(self, user_id, session_id, device_id=DEVICE):
        await self.send({K('greeting'): GREETING})
        self.test.assertEqual(await self.read(), {K('greeting'): GREETING})
        await self.send({K('user_id'): user_id, K('session_id'): session_id,
                         K('device_id'): device_id,
                         K('client_version'): {K('major'): 0, K('minor'): 9, K('third'): 40},
                         K('platform'): 'linux', K('platform_version'): '6'})
        return await self.read()

    def close(self):
        self.writer.transport.abort()


class Channel(TwoAccountsTest):

    async def asyncSetUp(self):
        await super().asyncSetUp()
        self.cookie = [c.value for c in self.http.cookie_jar][0]
        self.bob_cookie = [c.value for c in self.bob_client.cookie_jar][0]
        self.clients = []

    async def asyncTearDown(self):
        for client in self.clients:
            client.close()
        await super().asyncTearDown()

    async def open(self):
        client = await Client(self).open()
        self.clients.append(client)
        return client

    def accepted(self):
        return {K('kind'): KIND['code_message'], K('code'): CONNECT['accepted'],
                K('message'): 'welcome'}

    async def test_handshake_pings_and_the_log(self):
        with open(self.service.keys + '/service.sha1') as f:
            pin = f.read().strip().replace(':', '').lower()
        client = await self.open()
        self.assertEqual(client.fingerprint, pin)
        self.assertEqual(await client.connect(self.alice, self.cookie), self.accepted())
        for _ in range(2):
            await client.send({K('ping'): 1})
            self.assertEqual(await client.read(), {K('kind'): KIND['pong']})
        record = (await self.control('GET', '/notify/log'))[0]
        self.assertEqual(record['greeting'], GREETING)
        self.assertTrue(record['accepted'])
        self.assertEqual(record['connect'][K('user_id')], self.alice)
        self.assertNotIn(K('session_id'), record['connect'])
        self.assertEqual(len(record['pings']), 2)
        self.assertNotIn(self.cookie, self.service_log())

    async def test_connect_needs_a_live_session_of_that_user_and_device(self):
        refused = {K('kind'): KIND['code_message'], K('code'): CONNECT['no_session'],
                   K('message'): 'no such session'}
        for user, cookie, device in [(self.bob, self.cookie, DEVICE),
                                     (self.alice, self.cookie, OTHER_DEVICE),
                                     (self.alice, 'forged', DEVICE)]:
            with self.subTest(user=user, device=device):
                client = await self.open()
                self.assertEqual(await client.connect(user, cookie, device), refused)

    async def test_pushes_reach_the_connections_they_name(self):
        alice = await self.open()
        bob = await self.open()
        self.assertEqual(await alice.connect(self.alice, self.cookie), self.accepted())
        self.assertEqual(await bob.connect(self.bob, self.bob_cookie, OTHER_DEVICE),
                         self.accepted())
        text = {K('kind'): KIND['text'], K('value'): 'hi'}
        await self.control('POST', '/notify/push', {'user_id': self.bob, 'message': text})
        self.assertEqual(await bob.read(), text)
        messages = [text, {K('kind'): KIND['user_change'], K('user_id'): 'u'}]
        sent = await self.control('POST', '/notify/burst',
                                  {'user_id': self.alice, 'messages': messages, 'count': 5})
        self.assertEqual(sent['sent'], 5)
        for index in range(5):
            self.assertEqual(await alice.read(), messages[index % 2])
        # Past one write batch, in order.
        await self.control('POST', '/notify/burst',
                           {'user_id': self.alice, 'messages': messages, 'count': 2001})
        for index in range(2001):
            self.assertEqual(await alice.read(), messages[index % 2])
        before = time.time_ns()
        await self.control('POST', '/notify/push',
                           {'user_id': self.bob, 'message': text, 'stamp': K('value')})
        stamped = await bob.read()
        self.assertEqual(stamped[K('kind')], KIND['text'])
        self.assertGreaterEqual(int(stamped[K('value')]), before)
        status, saved, _ = await self.call('transaction_save_path', body=wire_body(
            recipient_ref='bob', files=['a.txt'], number_1=3, number_2=1, flag_1=False,
            device_id=DEVICE, note='hello'))
        self.assertEqual(status, 200, saved)
        pushed = await bob.read()
        self.assertEqual(pushed[K('kind')], KIND['peer_transaction'])
        self.assertEqual(pushed[K('id')], saved[K('created_id')])

    async def test_presence_and_endpoints_reach_the_peer(self):
        status, saved, _ = await self.call('transaction_save_path', body=wire_body(
            recipient_ref='bob', files=['a.txt'], number_1=3, number_2=1, flag_1=False,
            device_id=DEVICE, note='hello'))
        self.assertEqual(status, 200, saved)
        tx_id = saved[K('created_id')]
        alice = await self.open()
        self.assertEqual(await alice.connect(self.alice, self.cookie), self.accepted())
        bob = await self.open()
        self.assertEqual(await bob.connect(self.bob, self.bob_cookie, OTHER_DEVICE),
                         self.accepted())
        presence = {K('kind'): KIND['user_status'], K('user_id'): self.bob, K('status'): True,
                    K('device_id'): OTHER_DEVICE, K('device_status'): True}
        self.assertEqual(await alice.read(), presence)
        # A second connection of the same device is no news.
        again = await self.open()
        self.assertEqual(await again.connect(self.bob, self.bob_cookie, OTHER_DEVICE),
                         self.accepted())
        body = {K('device'): DEVICE, K('endpoints_1'): [{K('addr'): '10.0.0.1', K('port'): 4000}],
                K('endpoints_2'): []}
        self.assertEqual((await self.call('endpoints_path', 'me', body=body))[0], 200)
        for connection in (bob, again):
            self.assertEqual(await connection.read(), {
                K('kind'): KIND['peer_endpoints'], K('transaction_id'): tx_id,
                K('status'): True, K('endpoints'): {
                    K('first_endpoints'): [{K('address'): '10.0.0.1', K('port'): 4000}],
                    K('second_endpoints'): []}})
        again.close()
        bob.close()
        self.assertEqual(await alice.read(), dict(presence, **{K('status'): False,
                                                               K('device_status'): False}))

    async def test_an_accounts_other_devices_hear_of_one_that_signs_in_and_out(self):
        third = '2f2e2d2c-2b2a-4928-a726-252423222120'
        alice = await self.open()
        self.assertEqual(await alice.connect(self.alice, self.cookie), self.accepted())
        marker = {K('kind'): KIND['text'], K('value'): 'nothing before this'}
        laptop = self.new_client()
        try:
            answer = await self.sign_in(client=laptop, device=third)
            # A device new to the account joins the other devices' device sets.
            self.assertEqual(await alice.read(), {K('kind'): KIND['payload'], K('devices'): [
                {K('id'): third, K('name'): answer[K('device')][K('name')],
                 K('text_1'): 'linux'}]})
            cookie = [c.value for c in laptop.cookie_jar][0]
            connection = await self.open()
            self.assertEqual(await connection.connect(self.alice, cookie, third),
                             self.accepted())
            presence = {K('kind'): KIND['user_status'], K('user_id'): self.alice,
                        K('status'): True, K('device_id'): third, K('device_status'): True}
            self.assertEqual(await alice.read(), presence)
            # The device itself is not told of its own coming.
            await self.control('POST', '/notify/push', {'user_id': self.alice, 'message': marker})
            self.assertEqual(await connection.read(), marker)
            self.assertEqual(await alice.read(), marker)
            # Signing in again on a device the account knows adds nothing.
            again = self.new_client()
            try:
                await self.sign_in(client=again, device=third)
            finally:
                await again.close()
            await self.control('POST', '/notify/push', {'user_id': self.alice, 'message': marker})
            self.assertEqual(await alice.read(), marker)
            self.assertEqual(await connection.read(), marker)
            # Signing out ends the device's connection: the account still has
            # this one, so the user stays online.
            self.assertEqual((await self.call('logout_path', client=laptop))[0], 200)
            connection.close()
            self.assertEqual(await alice.read(), dict(presence, **{K('device_status'): False}))
        finally:
            await laptop.close()

    async def test_a_pause_flag_change_reaches_both_parties_as_a_flag_event(self):
        status, saved, _ = await self.call('transaction_save_path', body=wire_body(
            recipient_ref='bob', files=['a.txt'], number_1=3, number_2=1, flag_1=True,
            device_id=DEVICE, note='hello'))
        self.assertEqual(status, 200, saved)
        tx_id = saved[K('created_id')]
        bob = await self.open()
        self.assertEqual(await bob.connect(self.bob, self.bob_cookie, OTHER_DEVICE),
                         self.accepted())
        for paused in (True, False):
            status, answer, _ = await self.call('transaction_update_path', body=wire_body(
                transaction_id=tx_id, opt_flag=paused))
            self.assertEqual(status, 200, answer)
            record = await bob.read()
            self.assertEqual(record[K('kind')], KIND['peer_transaction'])
            # The pause lives in flag_3; flag_1 still says a folder is sent.
            self.assertEqual((record[K('flag_3')], record[K('flag_1')]), (paused, True))
            self.assertEqual(await bob.read(), {K('kind'): KIND['transaction_status'],
                                                K('transaction_id'): tx_id,
                                                K('flag'): paused})

    async def test_a_first_transfer_makes_the_two_each_others_contacts(self):
        alice = await self.open()
        self.assertEqual(await alice.connect(self.alice, self.cookie), self.accepted())
        bob = await self.open()
        self.assertEqual(await bob.connect(self.bob, self.bob_cookie, OTHER_DEVICE),
                         self.accepted())

        def save():
            return self.call('transaction_save_path', body=wire_body(
                recipient_ref='bob', files=['a.txt'], number_1=3, number_2=1, flag_1=False,
                device_id=DEVICE, note='hello'))
        status, saved, _ = await save()
        self.assertEqual(status, 200, saved)
        introduced = {K('kind'): KIND['user_update']}
        heard = {}
        for who, connection, other in (('alice', alice, self.bob), ('bob', bob, self.alice)):
            kinds = []
            for _ in range(2):
                message = await connection.read()
                kinds.append(message[K('kind')])
                if message[K('kind')] == introduced[K('kind')]:
                    heard[who] = message
            self.assertIn(KIND['user_update'], kinds, who)
            self.assertEqual(heard[who], dict(introduced, **{K('user_id'): other}), who)
        # A second transfer between them is no news about either.
        status, saved, _ = await save()
        self.assertEqual(status, 200, saved)
        record = await bob.read()
        self.assertEqual(record[K('kind')], KIND['peer_transaction'])
        await self.control('POST', '/notify/push', {'user_id': self.bob, 'message': {'end': 1}})
        self.assertEqual(await bob.read(), {'end': 1})

    async def fault(self, name, **members):
        await self.control('POST', '/notify/fault', dict(fault=name, **members))

    async def test_connect_faults(self):
        await self.fault('greeting_other', text='NOPE')
        client = await self.open()
        await client.send({K('greeting'): GREETING})
        self.assertEqual(await client.read(), {K('greeting'): 'NOPE'})

        await self.fault('refuse', code=-7, message='you are banned')
        client = await self.open()
        self.assertEqual(await client.connect(self.alice, self.cookie),
                         {K('kind'): KIND['code_message'], K('code'): -7,
                          K('message'): 'you are banned'})

        await self.fault('reconnect')
        client = await self.open()
        self.assertEqual(await client.connect(self.alice, self.cookie),
                         {K('kind'): KIND['reconnect']})

        await self.fault('no_pong')
        client = await self.open()
        self.assertEqual(await client.connect(self.alice, self.cookie), self.accepted())
        await client.send({K('ping'): 1})
        with self.assertRaises(asyncio.TimeoutError):
            await asyncio.wait_for(client.reader.readline(), 0.3)

        with open(self.service.keys + '/service.sha1') as f:
            pin = f.read().strip().replace(':', '').lower()
        await self.fault('wrong_certificate')
        client = await self.open()
        self.assertNotEqual(client.fingerprint, pin)

        await self.fault('tls_failure')
        with self.assertRaises((ssl.SSLError, ConnectionError)):
            await Client(self).open()

        await self.fault('drop_after_accept')
        client = await self.open()
        self.assertEqual(await client.connect(self.alice, self.cookie), self.accepted())
        self.assertIsNone(await client.read())
        await self.fault(None)
        client = await self.open()
        self.assertEqual(await client.connect(self.alice, self.cookie), self.accepted())

    async def test_stream_faults(self):
        rows = [('garbage', b'\x01not json at all\n'),
                ('array', line([{K('kind'): KIND['pong']}])),
                ('kind_wrong_type', line({K('kind'): 'pong'})),
                ('unlisted_kind', line({K('kind'): 5})),
                ('terminate', line({K('kind'): KIND['terminate']}))]
        client = await self.open()
        self.assertEqual(await client.connect(self.alice, self.cookie), self.accepted())
        for name, expected in rows:
            with self.subTest(name):
                await self.fault(name)
                self.assertEqual(await asyncio.wait_for(client.reader.readline(), WAIT),
                                 expected)
        await self.fault('half_then_close')
        self.assertEqual(await asyncio.wait_for(client.reader.read(), WAIT),
                         b'{"' + K('kind').encode() + b'":10,"user')
        client = await self.open()
        self.assertEqual(await client.connect(self.alice, self.cookie), self.accepted())
        await self.fault('drop')
        self.assertEqual(await asyncio.wait_for(client.reader.read(), WAIT), b'')


if __name__ == '__main__':
    unittest.main()
