"""Sign-in, refusals, sessions, password changes and restarts."""
import asyncio
import os
import sqlite3
import unittest

import harness
from harness import DEVICE, OTHER_DEVICE, K, WIRE, ServiceTest, wire_body

import binform
import keys
import passwords


class SignIn(ServiceTest):

    async def test_sign_in_gives_session_keys_and_passport(self):
        created = await self.create_account(login='Alice@Example.com')
        session = await self.sign_in()
        own = session[K('self')]
        self.assertEqual(own[K('id')], created[K('result_text')])
        self.assertEqual(own[K('login')], 'alice@example.com')
        self.assertEqual(own[K('devices')], [DEVICE])
        self.assertEqual(own[K('device_ids')], [DEVICE])
        self.assertFalse(session[K('flag')])
        self.assertEqual(session[K('device')][K('id')], DEVICE)
        self.assertIsInstance(session[K('settings')], list)
        self.assertEqual(set(session[K('service')]), {K('host'), K('port'), K('number')})

        # The user's key pair opens with the login-bound digest the engine unlocks with.
        digest = passwords.hash_credentials(WIRE, 'alice@example.com', 'secret one')
        first, second, encrypted, _ = keys.read_user_keys(binform.unarmour(own[K('text_3')]))
        private = keys.decrypt_key_pair(encrypted, digest)
        self.assertEqual(first.decode(), own[K('id')])
        with self.assertRaises(keys.FormatError):
            keys.decrypt_key_pair(encrypted, passwords.hash_password(WIRE, 'secret one'))

        # The device's passport carries that key, signed by the build tree's authority.
        with open(os.path.join(self.service.keys, 'authority.pub.txt')) as f:
            authority = keys.public_key_from_text(f.read().strip())
        record = binform.unarmour(session[K('device')][K('text_3')])
        self.assertTrue(keys.key_record_verifies(record, authority))
        _, owner, public_key, _ = keys.read_key_record(record)
        self.assertEqual(owner.decode(), own[K('id')])
        self.assertEqual(keys.public_key_bytes(public_key),
                         keys.public_key_bytes(private.public_key()))

        status, fetched, _ = await self.call('self_path')
        self.assertEqual((status, fetched[K('id')]), (200, own[K('id')]))
        status, address, _ = await self.call('notification_endpoint_path')
        self.assertEqual(status, 200)

    async def test_refused_sign_ins_carry_their_codes(self):
        await self.create_account()
        bad = self.sign_in_body(password='wrong')
        unknown = self.sign_in_body(login='nobody@example.com')
        malformed = dict(self.sign_in_body(), **{K('device_id'): 'not-a-uuid'})
        rows = [
            ('wrong password', bad, 403, 'access_denied'),
            ('unknown login', unknown, 403, 'access_denied'),
            ('malformed device', malformed, 400, 'login_210'),
            ('unknown credential', wire_body(credential='nope', device_id=DEVICE,
                                             platform='linux'), 403, 'login_105'),
        ]
        for label, body, status, code in rows:
            with self.subTest(label):
                got, answer, headers = await self.call('login_path', body=body)
                self.assertEqual(got, status)
                self.assertEqual(answer, {K('failure_code'): WIRE.code('login', code)})
                self.assertIn(WIRE.header('api_marker_header'), headers)

        await self.control('POST', '/accounts', {'login': 'alice@example.com', 'disabled': True})
        got, answer, _ = await self.call('login_path', body=self.sign_in_body())
        self.assertEqual((got, answer[K('failure_code')]), (403, WIRE.code('login', 'login_888')))
        await self.control('POST', '/accounts', {'login': 'alice@example.com', 'disabled': False})

        await self.control('POST', '/maintenance', {'on': True})
        got, answer, _ = await self.call('login_path', body=self.sign_in_body())
        self.assertEqual((got, answer[K('failure_code')]), (503, WIRE.code('login', 'login_503')))
        await self.control('POST', '/maintenance', {'on': False})

        await self.sign_in()
        got, answer, _ = await self.call('login_path', body=self.sign_in_body())
        self.assertEqual((got, answer[K('failure_code')]), (403, WIRE.code('login', 'login_102')))

    async def test_account_creation_refusals(self):
        await self.create_account()
        good = dict(login='bob@example.com', name='Bob', password_hash='a' * 64,
                    password_hash_2='b' * 64, signup_text=WIRE.text('signup_text'))
        # Each refusal is answered with the code whose meaning in the table says why.
        meanings = WIRE.table['codes']['meanings']
        names = {value: name for name, value in WIRE.table['codes']['account_create'].items()}
        rows = [
            ('login taken', dict(good, login='ALICE@example.com')),
            ('not an address', dict(good, login='bob')),
            ('name empty', dict(good, name=' ')),
            ('the password could not be read', dict(good, password_hash='secret')),
        ]
        for label, body in rows:
            with self.subTest(label):
                status, answer, _ = await self.call('account_path', body=wire_body(**body))
                self.assertEqual((status, answer[K('succeeded')]), (200, False))
                name = names[answer[K('result_code')]]
                self.assertTrue(meanings[name].startswith(label), (label, name, meanings[name]))
        await self.sign_in()
        status, answer, _ = await self.call('account_path', body=wire_body(**good))
        self.assertEqual(answer[K('result_code')], WIRE.code('account_create', 'login_102'))
        status, answer, _ = await self.call('account_path', body={K('login'): 'x'})
        self.assertEqual(status, 400)

    async def test_concurrent_requests_for_one_login_or_device(self):
        clients = [self.new_client() for _ in range(3)]
        try:
            body = wire_body(login='dup@example.com', name='Dup', password_hash='a' * 64,
                             password_hash_2='b' * 64, signup_text='x')
            answers = await asyncio.gather(*(self.call('account_path', body=body, client=c)
                                             for c in clients))
            self.assertEqual(sorted(a[1][K('succeeded')] for a in answers), [False, False, True])
            await self.create_account()
            answers = await asyncio.gather(*(self.call('login_path', body=self.sign_in_body(),
                                                       client=c) for c in clients))
            self.assertEqual([a[0] for a in answers], [200, 200, 200])
            self.assertEqual({a[1][K('device')][K('id')] for a in answers}, {DEVICE})
        finally:
            for client in clients:
                await client.close()

    async def test_logout_ends_the_session(self):
        await self.create_account()
        await self.sign_in()
        other = self.new_client()
        try:
            await self.sign_in(client=other, device=OTHER_DEVICE)
            self.assertEqual((await self.call('logout_path'))[0], 200)
            self.assertEqual((await self.call('self_path'))[0], 403)
            self.assertEqual((await self.call('logout_path'))[0], 403)
            self.assertEqual((await self.call('notification_endpoint_path'))[0], 403)
            # The other device's session lives on.
            self.assertEqual((await self.call('self_path', client=other))[0], 200)
        finally:
            await other.close()
        # A device belongs to the account that first signed in with it.
        await self.create_account(login='bob@example.com', name='Bob')
        status, answer, _ = await self.call('login_path',
                                            body=self.sign_in_body(login='bob@example.com'))
        self.assertEqual((status, answer[K('failure_code')]),
                         (403, WIRE.code('login', 'access_denied')))

    async def test_password_change_and_reset(self):
        await self.create_account()
        await self.sign_in()
        login = 'alice@example.com'
        change = wire_body(old_password_hash=passwords.hash_credentials(WIRE, login, 'wrong'),
                           new_password_hash=passwords.hash_credentials(WIRE, login, 'second'),
                           new_password_hash_2=passwords.hash_password(WIRE, 'second'))
        status, answer, _ = await self.call('password_path', body=change)
        self.assertEqual(answer, {K('succeeded'): False,
                                  K('result_code'): WIRE.code('password_change', 'access_denied')})
        change[K('old_password_hash')] = passwords.hash_credentials(WIRE, login, 'secret one')
        status, answer, _ = await self.call('password_path', body=change)
        self.assertEqual(answer, {K('succeeded'): True})
        await self.call('logout_path')
        status, answer, _ = await self.call('login_path', body=self.sign_in_body())
        self.assertEqual(status, 403)
        session = await self.sign_in(password='second')
        _, _, encrypted, _ = keys.read_user_keys(
            binform.unarmour(session[K('self')][K('text_3')]))
        keys.decrypt_key_pair(encrypted, passwords.hash_credentials(WIRE, login, 'second'))

        # A reset by code: the old password stops working at once, the new one signs in.
        status, answer, _ = await self.call('password_reset_path', body=wire_body(
            code='made up', password_hash=passwords.hash_password(WIRE, 'third')))
        self.assertEqual((status, answer[K('failure_code')]),
                         (403, WIRE.code('password_reset', 'access_denied')))
        code = (await self.control('POST', '/codes', {'purpose': 'reset', 'login': login}))['code']
        status, _, _ = await self.call('password_reset_path', body=wire_body(
            code=code, password_hash=passwords.hash_password(WIRE, 'third')))
        self.assertEqual(status, 200)
        self.assertEqual((await self.call('self_path'))[0], 403)
        status, _, _ = await self.call('login_path', body=self.sign_in_body(password='second'))
        self.assertEqual(status, 403)
        session = await self.sign_in(password='third')
        _, _, encrypted, _ = keys.read_user_keys(
            binform.unarmour(session[K('self')][K('text_3')]))
        keys.decrypt_key_pair(encrypted, passwords.hash_credentials(WIRE, login, 'third'))
        # The code is spent.
        status, _, _ = await self.call('password_reset_path', body=wire_body(
            code=code, password_hash=passwords.hash_password(WIRE, 'fourth')))
        self.assertEqual(status, 403)

    async def test_credential_sign_in_opens_an_account_once(self):
        code = (await self.control('POST', '/codes', {'purpose': 'credential',
                                                      'login': 'carol@example.com'}))['code']
        body = wire_body(credential=code, device_id=DEVICE, platform='linux')
        status, session, _ = await self.call('login_path', body=body)
        self.assertEqual(status, 200)
        self.assertTrue(session[K('flag')])
        _, _, encrypted, _ = keys.read_user_keys(
            binform.unarmour(session[K('self')][K('text_3')]))
        keys.decrypt_key_pair(encrypted, '')
        await self.call('logout_path')
        status, answer, _ = await self.call('login_path', body=body)
        self.assertEqual(answer[K('failure_code')], WIRE.code('login', 'login_105'))


class Persistence(ServiceTest):

    async def test_restart_on_the_same_data_keeps_the_account_and_stores_no_secrets(self):
        created = await self.create_account()
        session = await self.sign_in()
        suffix = (await self.call('text_path'))[1]
        cookie = [c.value for c in self.http.cookie_jar
                  if c.key == WIRE.cookie('session_cookie_name')][0]
        second = harness.ServiceProcess(self.service.data_dir, self.service.keys,
                                        self.log_path + '.2')
        with self.assertRaises(RuntimeError):
            second.start()
        self.assertEqual(second.process.wait(timeout=10), 2)
        self.assertEqual(self.service.stop(), 0)
        self.service.start()
        # The session survives the restart too.
        status, own, _ = await self.call('self_path')
        self.assertEqual((status, own[K('id')]), (200, created[K('result_text')]))
        await self.call('logout_path')
        again = await self.sign_in()
        self.assertEqual(again[K('self')][K('id')], session[K('self')][K('id')])
        self.assertEqual((await self.call('text_path'))[1], suffix, 'the link suffix is kept')

        digest = passwords.hash_credentials(WIRE, 'alice@example.com', 'secret one')
        digest_2 = passwords.hash_password(WIRE, 'secret one')
        for name in os.listdir(self.service.data_dir):
            mode = os.stat(os.path.join(self.service.data_dir, name)).st_mode
            self.assertEqual(mode & 0o077, 0, name)
        with open(os.path.join(self.service.data_dir, 'service.sqlite3'), 'rb') as f:
            stored = f.read()
        db = sqlite3.connect(os.path.join(self.service.data_dir, 'service.sqlite3'))
        dump = '\n'.join(db.iterdump())
        db.close()
        for secret in (cookie, digest, digest_2):
            self.assertNotIn(secret, dump)
            self.assertNotIn(secret.encode(), stored)
        log = self.service_log()
        for secret in (cookie, digest, digest_2, 'alice@example.com'):
            self.assertNotIn(secret, log)


if __name__ == '__main__':
    unittest.main()
