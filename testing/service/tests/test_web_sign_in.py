"""The web sign-in's identity provider, and the credentials it hands out."""
import unittest
import urllib.parse
import uuid

from harness import DEVICE, K, ServiceTest, WIRE, wire_body

CLIENT = 'tolvane-web-login'
REDIRECT = 'https://sign-in.tolvane.invalid/complete'


class WebSignIn(ServiceTest):

    def base(self):
        return 'http://127.0.0.1:%d' % self.service.ready['web_sign_in_port']

    async def page(self, **query):
        params = {'client_id': CLIENT, 'redirect_uri': REDIRECT, 'response_type': 'token',
                  'state': 'st'}
        params.update(query)
        async with self.http.get(self.base() + '/authorize', params=params,
                                 allow_redirects=False) as answer:
            return answer.status, await answer.text(), answer

    async def submit(self, **form):
        values = {'client_id': CLIENT, 'redirect_uri': REDIRECT, 'state': 'st',
                  'action': 'sign-in'}
        values.update(form)
        async with self.http.post(self.base() + '/authorize', data=values,
                                  allow_redirects=False) as answer:
            return answer.status, answer.headers.get('Location', ''), answer

    async def credential_sign_in(self, code, extra=None, device=DEVICE):
        """Each from a client of its own: no session goes along."""
        body = wire_body(credential=code, device_id=device, platform='linux')
        if extra is not None:
            body[K('credential_extra')] = extra
        client = self.new_client()
        try:
            return await self.call('login_path', body=body, client=client)
        finally:
            await client.close()

    @staticmethod
    def answer_of(location):
        address, _, fragment = location.partition('#')
        return address, dict(urllib.parse.parse_qsl(fragment))

    async def test_only_the_registered_client_and_address_are_served(self):
        status, text, _ = await self.page()
        self.assertEqual(status, 200)
        self.assertIn('name="state" value="st"', text)
        for query in ({'client_id': 'someone-else'}, {'redirect_uri': 'https://evil.example/'},
                      {'state': ''}, {'response_type': 'code'}):
            status, _, answer = await self.page(**query)
            self.assertEqual(status, 400, query)
            self.assertNotIn('Location', answer.headers)
        status, location, _ = await self.submit(redirect_uri='https://evil.example/')
        self.assertEqual((status, location), (400, ''))

    async def test_a_shared_address_signs_in_and_the_provider_remembers_the_person(self):
        status, _, _ = await self.page(login_hint='zoe@example.com')
        status, location, answer = await self.submit(email='Zoe@Example.com', name='Zoë',
                                                     share='1')
        self.assertEqual(status, 303)
        address, items = self.answer_of(location)
        self.assertEqual(address, REDIRECT)
        self.assertEqual(items['state'], 'st')
        self.assertEqual(items['token_type'], 'bearer')
        cookie = answer.cookies['provider_person']
        self.assertTrue(int(cookie['max-age']) > 24 * 3600)
        status, body, _ = await self.credential_sign_in(items['access_token'])
        self.assertEqual(status, 200, body)
        self.assertTrue(body[K('flag')], 'a new account')
        account = await self.control('GET', '/accounts/zoe@example.com')
        self.assertEqual(account['name'], 'Zoë', 'the account has the name typed on the page')
        status, body, _ = await self.credential_sign_in(items['access_token'])
        self.assertEqual(body[K('failure_code')], WIRE.code('login', 'login_105'), 'a spent credential')
        _, text, _ = await self.page()
        self.assertIn('Welcome back, zoe@example.com.', text)
        self.assertNotIn('provider_person', self.service_log())

    async def test_without_an_address_the_credential_waits_for_one(self):
        await self.create_account('taken@example.com', 'pw', 'Taken')
        _, location, _ = await self.submit(email='', name='Nobody')
        code = self.answer_of(location)[1]['access_token']
        status, body, _ = await self.credential_sign_in(code)
        self.assertEqual((status, body[K('failure_code')]), (400, WIRE.code('login', 'login_210')))
        status, body, _ = await self.credential_sign_in(code, 'not an address')
        self.assertEqual((status, body[K('failure_code')]), (400, WIRE.code('login', 'login_210')))
        status, body, _ = await self.credential_sign_in(code, 'taken@example.com')
        self.assertEqual((status, body[K('failure_code')]), (403, WIRE.code('login', 'account_10003')),
                         'an account is not the credential\'s to claim')
        status, body, _ = await self.credential_sign_in(code, 'New@Example.com')
        self.assertEqual(status, 200, body)
        account = await self.control('GET', '/accounts/new@example.com')
        self.assertEqual(account['name'], 'Nobody', 'the name waits with the credential')

    async def test_an_account_without_a_typed_name_is_named_after_its_address(self):
        for typed in ('', '   '):
            address = 'quiet%d@example.com' % len(typed)
            _, location, _ = await self.submit(email=address, name=typed, share='1')
            status, body, _ = await self.credential_sign_in(
                self.answer_of(location)[1]['access_token'], device=str(uuid.uuid4()))
            self.assertEqual(status, 200, body)
            account = await self.control('GET', '/accounts/' + address)
            self.assertEqual(account['name'], 'quiet%d' % len(typed), repr(typed))

    async def test_a_typed_name_does_not_rename_an_existing_account(self):
        await self.create_account('kept@example.com', 'pw', 'Kept Name')
        _, location, _ = await self.submit(email='kept@example.com', name='Other', share='1')
        status, body, _ = await self.credential_sign_in(self.answer_of(location)[1]['access_token'])
        self.assertEqual(status, 200, body)
        account = await self.control('GET', '/accounts/kept@example.com')
        self.assertEqual(account['name'], 'Kept Name')

    async def test_declining_answers_with_the_error_and_the_state(self):
        status, location, _ = await self.submit(action='decline')
        self.assertEqual(status, 303)
        self.assertEqual(self.answer_of(location),
                         (REDIRECT, {'error': 'access_denied', 'state': 'st'}))

    async def test_the_page_escapes_what_it_is_given(self):
        _, text, _ = await self.page(login_hint='"><script>x</script>', state='a"b')
        self.assertNotIn('<script>x', text)
        self.assertIn('&quot;&gt;&lt;script&gt;', text)


if __name__ == '__main__':
    unittest.main()
