"""What the desktop client's own entries ask of the service: the account's
picture, its notes by label, the state of an address, marked users, the
account values and the device's operating system."""
import unittest

from harness import DEVICE, K, WIRE, TwoAccountsTest, wire_body


class InterfaceRoutes(TwoAccountsTest):

    async def test_the_picture_is_served_under_the_account_and_an_empty_one_removes_it(self):
        picture = b'\x89PNG\r\n\x00\xff'
        status, _, _ = await self.call('picture_path', raw=picture)
        self.assertEqual(status, 200)
        async with self.bob_client.get(self.service.api + WIRE.build_path(
                'blob_path', self.alice)) as answer:
            self.assertEqual((answer.status, await answer.read()), (200, picture))
        status, _, _ = await self.call('picture_path', raw=b'x' * (4 * 1024 * 1024 + 1))
        self.assertEqual(status, 413)
        status, _, _ = await self.call('picture_path', raw=b'')
        self.assertEqual(status, 200)
        self.assertEqual((await self.call('blob_path', self.alice))[0], 404)
        self.assertEqual((await self.call('picture_path', raw=b'x', client=self.new_client()))[0],
                         403)

    async def test_notes_come_back_by_label_the_latest_first(self):
        for note in ('one', 'two'):
            status, _, _ = await self.call('texts_path',
                                           body=wire_body(label='tag', note=note, extra_a=note))
            self.assertEqual(status, 200)
        status, answer, _ = await self.call('note_path', 'tag')
        self.assertEqual((status, answer), (200, wire_body(label='tag', note='two', extra_a='two')))
        self.assertEqual((await self.call('note_path', 'other'))[0], 400)
        self.assertEqual((await self.call('note_path', 'tag', client=self.bob_client))[0], 400,
                         'another account does not see them')

    async def test_the_state_of_an_address_needs_no_session(self):
        status, _, _ = await self.call(
            'transactions_path', method='POST', client=self.bob_client,
            body=wire_body(recipient_ref='new@example.com', files=['a'], number_1=1, note=''))
        self.assertEqual(status, 200)
        stranger = self.new_client()
        rows = [('alice@example.com', 'state_member'), ('ALICE@example.com', 'state_member'),
                ('new@example.com', 'user_status_pending'), ('none@example.com', 'state_unknown')]
        for address, state in rows:
            with self.subTest(address=address):
                status, answer, _ = await self.call('address_state_path', address,
                                                    client=stranger)
                self.assertEqual((status, answer), (200, {K('value'): WIRE.text(state)}))
        await stranger.close()

    async def test_marked_users_join_and_leave_the_self_record(self):
        async def marked():
            return (await self.call('self_path'))[1][K('list_2')]
        self.assertEqual(await marked(), [])
        status, _, _ = await self.call('marked_users_path', body=wire_body(user_id=self.bob))
        self.assertEqual(status, 200)
        self.assertEqual(await marked(), [self.bob])
        self.assertEqual((await self.call('marked_users_path',
                                          body=wire_body(user_id='nobody')))[0], 404)
        status, _, _ = await self.call('marked_user_path', self.bob)
        self.assertEqual(status, 200)
        self.assertEqual(await marked(), [])
        # Unmarked, a user stays so when a transfer relates the two again; marked
        # again, it is listed once.
        await self.call('transactions_path', method='POST', client=self.bob_client,
                        body=wire_body(recipient_ref=self.alice, files=['a'], number_1=1,
                                       note=''))
        self.assertEqual(await marked(), [])
        await self.call('marked_users_path', body=wire_body(user_id=self.bob))
        self.assertEqual(await marked(), [self.bob])

    async def test_the_account_values_and_the_devices_operating_system(self):
        status, snapshot, _ = await self.call('snapshot_path', 1)
        self.assertEqual(status, 200)
        values = snapshot[K('watched')]
        host = '127.0.0.1:%d' % self.service.ready['api_port']
        self.assertEqual(values[K('first_text')], host)
        self.assertEqual(values[K('second_text')], 'http://%s/l/%s')
        self.assertEqual(values[K('kind')], WIRE.kind_name(0))
        self.assertEqual(values[K('second_count')], 0)
        changed = await self.control('POST', '/account_values',
                                     {'login': 'alice@example.com', 'level': 1, 'quota': 10})
        self.assertEqual((changed[K('kind')], changed[K('first_count')]), (WIRE.kind_name(1), 10))
        devices = snapshot[K('devices')]
        self.assertEqual([d[K('text_1')] for d in devices if d[K('id')] == DEVICE], ['linux'])


if __name__ == '__main__':
    unittest.main()
