"""Users, devices, endpoints, transactions, links and the small account texts."""
import asyncio
import json
import ssl
import unittest

from harness import DEVICE, OTHER_DEVICE, K, WIRE, TwoAccountsTest, wire_body

TYPE_KEY = WIRE.type_key('type_key')


class Accounts(TwoAccountsTest):
    """Two accounts, Alice signed in on this client, Bob on his own."""


class Users(Accounts):

    async def test_lookups_and_their_404_rows(self):
        rows = [
            ('user_probe_path', 'bob@example.com', 200),
            ('user_probe_path', 'nobody@example.com', 404),
            ('user_key_probe_path', self.bob, 200),
            ('user_key_probe_path', 'missing', 404),
            ('user_path', self.bob, 200),
            ('user_path', 'a/b c?#', 404),
            ('user_by_key_path', 'bob', 200),
            ('user_by_key_path', 'missing', 404),
            ('blob_path', 'avatar-1', 404),
        ]
        for name, value, status in rows:
            with self.subTest(name=name, value=value):
                self.assertEqual((await self.call(name, value))[0], status)
        _, bob, _ = await self.call('user_path', self.bob)
        self.assertEqual(list(bob), [K(n) for n in ('id', 'name', 'handle', 'text_1',
                                                     'device_ids', 'text_2')])
        self.assertEqual(bob[K('device_ids')], [OTHER_DEVICE])

        async with self.http.post(self.service.control + '/blobs/avatar-1', data=b'\x89PNG') as r:
            self.assertEqual(r.status, 200)
        async with self.http.get(self.service.api + WIRE.build_path('blob_path', 'avatar-1')) as r:
            self.assertEqual((r.status, await r.read()), (200, b'\x89PNG'))

        status, found, _ = await self.call('users_path', 1, 0,
                                           body=wire_body(ids=[self.bob, 'missing']))
        self.assertEqual([u[K('id')] for u in found[K('users_found')]], [self.bob])
        status, found, _ = await self.call('users_path', 1, 0, body=wire_body(ids=[]))
        self.assertEqual(found, {K('users_found'): []})

        query = {WIRE.query('query_text'): 'bo', WIRE.query('query_number_1'): '10',
                 WIRE.query('query_number_2'): '0'}
        status, found, _ = await self.call('user_search_path', query=query)
        self.assertEqual([u[K('id')] for u in found[K('users_found')]], [self.bob])
        query[WIRE.query('query_text')] = ''
        status, found, _ = await self.call('user_search_path', query=query)
        self.assertEqual(len(found[K('users_found')]), 2)

    async def test_profile_texts_and_identifiers(self):
        status, answer, _ = await self.call('profile_path', body=wire_body(name='Al', handle='al'))
        self.assertEqual(answer, {K('succeeded'): True})
        status, answer, _ = await self.call('profile_path', body=wire_body(name='Al', handle='bob'))
        self.assertEqual(answer, {K('succeeded'): False,
                                  K('result_code'): WIRE.code('profile', 'account_10005')})
        self.assertEqual((await self.call('self_path'))[1][K('handle')], 'al')

        for name, body in [('text_a_path', wire_body(tag='t')),
                           ('text_b_path', wire_body(value_text='b')),
                           ('text_c_path', wire_body(value_text='c')),
                           ('text_put_path', wire_body(reference='r')),
                           ('texts_path', wire_body(label='l', note='n', extra_a='e')),
                           ('document_path', wire_body(lists=[wire_body(first_list=['a'],
                                                                        second_list=[])]))]:
            with self.subTest(name):
                self.assertEqual((await self.call(name, body=body))[0], 200)
        wrapped = (WIRE.text('wrapped_body_prefix') + '{"x":1}'
                   + WIRE.text('wrapped_body_suffix')).encode()
        self.assertEqual((await self.call('document_path', raw=wrapped))[0], 200)
        self.assertEqual((await self.call('text_a_path', body={}))[0], 400)
        self.assertEqual((await self.call('raw_text_path', raw='raw ü text'.encode()))[0], 200)
        stored = await self.control('GET', '/texts')
        self.assertEqual([row['route'] for row in stored][-1], 'raw_text_path')
        self.assertEqual(stored[-1]['body'], 'raw ü text')

        status, answer, _ = await self.call('identifier_request_path')
        self.assertEqual(len(answer[K('created_id')]), 36)
        # Each account's link suffix: its own, the same at every ask, and of
        # characters an address carries as they are.
        status, answer, _ = await self.call('text_path')
        suffix = answer[K('value')]
        self.assertRegex(suffix, r'^[A-Za-z0-9_-]{16,}$')
        self.assertEqual((await self.call('text_path'))[1], answer)
        status, bobs, _ = await self.call('text_path', client=self.bob_client)
        self.assertEqual(status, 200)
        self.assertNotEqual(bobs[K('value')], suffix)
        async with self.new_client() as stranger:
            self.assertEqual((await self.call('text_path', client=stranger))[0], 403)

        # A redeemable code: unknown codes are refused with a text, empty ones are bad requests.
        status, answer, _ = await self.call('text_submission_path', body=wire_body(subject='x'))
        self.assertEqual((status, answer), (403, 'unknown code\n'))
        status, _, _ = await self.call('text_submission_path', body=wire_body(subject=''))
        self.assertEqual(status, 400)
        code = (await self.control('POST', '/codes', {'purpose': 'redeem'}))['code']
        status, answer, _ = await self.call('text_submission_path', body=wire_body(subject=code))
        self.assertEqual(list(answer), [K('subject'), K('extra_a'), K('detail')])

    async def test_devices_and_endpoints(self):
        status, device, _ = await self.call('device_path', DEVICE)
        self.assertEqual((status, device[K('id')]), (200, DEVICE))
        status, device, _ = await self.call('device_path', DEVICE, method='PUT',
                                            body=wire_body(tag_a='laptop', tag_b='', tag_c=''))
        self.assertEqual(device[K('name')], 'laptop')
        self.assertIn(K('text_3'), device)
        self.assertEqual((await self.call('device_path', OTHER_DEVICE))[0], 404)
        status, devices, _ = await self.call('devices_path')
        self.assertEqual([d[K('id')] for d in devices[K('devices')]], [DEVICE])

        body = {K('device'): DEVICE, K('endpoints_1'): [], K('endpoints_2'): []}
        self.assertEqual((await self.call('endpoints_path', 'me', body=body))[0], 200)
        self.assertEqual((await self.call('endpoint_path', DEVICE))[0], 404)
        body[K('endpoints_1')] = [{K('addr'): '10.0.0.1', K('port'): 4000}]
        body[K('endpoints_2')] = [{K('addr'): '192.0.2.1', K('port'): 5000}]
        self.assertEqual((await self.call('endpoints_path', 'me', body=body))[0], 200)
        status, endpoint, _ = await self.call('endpoint_path', DEVICE, client=self.bob_client)
        self.assertEqual(endpoint, {K('host_text'): '10.0.0.1', K('value_1'): 4000,
                                    K('value_2'): 2})
        body[K('endpoints_1')] = [{K('addr'): '10.0.0.1', K('port'): 70000}]
        self.assertEqual((await self.call('endpoints_path', 'me', body=body))[0], 400)


class Transactions(Accounts):

    def save_body(self, recipient, **changes):
        members = dict(recipient_ref=recipient, files=['a.txt', 'b.txt'], number_1=300,
                       number_2=2, flag_1=False, device_id=DEVICE, note='hello')
        members.update(changes)
        return wire_body(**members)

    async def test_create_save_update_and_fetch(self):
        status, created, _ = await self.call('transactions_path', method='POST', body=wire_body(
            recipient_ref='bob@example.com', files=['a'], number_1=1, note='n'))
        first = created[K('created_id')]

        status, saved, _ = await self.call('transaction_save_path', body=self.save_body('bob'))
        self.assertEqual(list(saved), [K('created_id'), K('recipient'), K('recipient_flag')])
        self.assertEqual((saved[K('recipient')][K('id')], saved[K('recipient_flag')]),
                         (self.bob, False))
        tx = saved[K('created_id')]
        status, again, _ = await self.call('transaction_item_path', tx, body=self.save_body(
            'bob', note='changed', recipient_device_id=OTHER_DEVICE))
        self.assertEqual(again[K('created_id')], tx)

        status, record, _ = await self.call('peer_transaction_path', tx, client=self.bob_client)
        self.assertEqual(record[TYPE_KEY], WIRE.type_name('peer_transaction'))
        self.assertEqual((record[K('text_4')], record[K('recipient_device_id')],
                          record[K('status')], record[K('files')]),
                         ('changed', OTHER_DEVICE, 1, ['a.txt', 'b.txt']))
        self.assertNotIn(K('extra'), record)

        # The recipient accepts on one of his devices; a stranger's device is refused.
        update = wire_body(transaction_id=tx, mode=2, device_id=DEVICE, info_4='x')
        self.assertEqual((await self.call('transaction_update_path', body=update,
                                          client=self.bob_client))[0], 403)
        update[K('device_id')] = OTHER_DEVICE
        status, answer, _ = await self.call('transaction_update_path', body=update,
                                            client=self.bob_client)
        self.assertEqual((status, answer), (200, {}))
        status, answer, _ = await self.call('transaction_update_path', body=wire_body(
            transaction_id=tx, opt_flag=True))
        self.assertEqual(answer, {K('opt_flag'): True})
        status, _, _ = await self.call('transaction_values_path', tx,
                                       body=wire_body(real_value=0.5, mode=8))
        self.assertEqual(status, 200)
        status, _, _ = await self.call('transaction_values_path', tx, body={})
        self.assertEqual(status, 200)
        for name, body in [('transaction_values_path', wire_body(mode=3)),
                           ('transaction_update_path', wire_body(transaction_id=tx, mode=3))]:
            params = (tx,) if name == 'transaction_values_path' else ()
            self.assertEqual((await self.call(name, *params, body=body))[0], 400)

        for word in ('transaction_full', 'transaction_brief'):
            status, record, _ = await self.call('transaction_path', tx, WIRE.word(word))
            self.assertEqual((status, record[K('status')]), (200, 8))
        self.assertEqual((await self.call('transaction_path', tx, 'other'))[0], 404)
        status, listed, _ = await self.call('transactions_path', method='GET')
        self.assertEqual([r[K('id')] for r in listed[K('peer_transactions')]], [first, tx])
        status, listed, _ = await self.call('transactions_filter_path', 10, 1, json.dumps([8]))
        self.assertEqual([r[K('id')] for r in listed[K('peer_transactions')]], [tx])
        self.assertEqual((await self.call('transactions_filter_path', 10, 1, '[x'))[0], 400)

        status, snapshot, _ = await self.call('snapshot_path', 1, client=self.bob_client)
        self.assertEqual([r[K('id')] for r in snapshot[K('transactions')]], [first, tx])
        self.assertEqual([u[K('id')] for u in snapshot[K('users')]], [self.alice])
        self.assertEqual(snapshot[K('pairs')], [{K('first'): self.alice, K('second'): 'Alice'}])

        self.assertEqual((await self.call('transaction_by_id_path', tx))[0], 200)
        status, _, _ = await self.call('transaction_update_path', body=wire_body(
            transaction_id=first, mode=6))
        self.assertEqual((await self.call('transaction_by_id_path', first))[0], 200)
        self.assertEqual((await self.call('transaction_path', first, 'full'))[0], 200)
        await self.control('POST', '/transactions/%s/delete' % tx)
        self.assertEqual((await self.call('transaction_by_id_path', tx))[0], 410)
        self.assertEqual((await self.call('transaction_path', tx, 'full'))[0], 410)

    async def test_the_first_end_keeps_its_reason_and_device(self):
        async def new_transaction():
            status, saved, _ = await self.call('transaction_save_path', body=self.save_body('bob'))
            return saved[K('created_id')]

        async def end(tx, mode, reason=None, by_bob=False):
            body = wire_body(transaction_id=tx, mode=mode)
            if mode == 5:
                body.update(wire_body(device_id=OTHER_DEVICE if by_bob else DEVICE, info_4='x'))
            if reason is not None:
                body[K('end_reason')] = reason
            client = self.bob_client if by_bob else None
            return (await self.call('transaction_update_path', body=body, client=client))[0]

        async def kept(tx):
            """The reason as Alice and as Bob read it, and the device that ended it."""
            seen = []
            for client in (None, self.bob_client):
                status, record, _ = await self.call('peer_transaction_path', tx, client=client)
                seen.append(record.get(K('end_reason')))
            return tuple(seen) + (record.get(K('end_device')),)

        # (the ends in order with who ends and the status each gets, the end kept:
        # the reason only for the account that ended it, the device for both)
        rows = [
            ([(6, 'canceled on this device', False, 200), (7, 'failed here', True, 409),
              (6, 'canceled on the other side', True, 200)],
             ('canceled on this device', None, DEVICE)),
            ([(5, None, True, 200)], (None, '', OTHER_DEVICE)),
            ([(7, 'x' * 5000, False, 200)], ('x' * 1000, None, DEVICE)),
            ([(4, 'not an end', False, 200), (6, 'too late', True, 409)], (None, None, None)),
        ]
        for ends, expected in rows:
            tx = await new_transaction()
            for mode, reason, by_bob, status in ends:
                self.assertEqual(await end(tx, mode, reason, by_bob), status, (mode, reason))
            self.assertEqual(await kept(tx), expected, ends)

        # A link keeps its end the same way.
        status, saved, _ = await self.call('links_path', body=wire_body(
            tag_a='photos', files=[['a.jpg', 1]], note='n', link_flag=False))
        link_id = saved[K('link_key')][K('link_id')]
        status, _, _ = await self.call('transaction_values_path', link_id, body=wire_body(
            mode=7, end_reason='the storage cannot be reached'))
        status, record, _ = await self.call('link_transaction_path', link_id)
        self.assertEqual((record[K('end_reason')], record[K('end_device')]),
                         ('the storage cannot be reached', DEVICE))

    async def test_a_refusal_ends_with_its_cause_for_both_parties(self):
        async def ended(mode, refusal, by_bob=True):
            status, saved, _ = await self.call('transaction_save_path', body=self.save_body('bob'))
            tx = saved[K('created_id')]
            body = wire_body(transaction_id=tx, mode=mode, end_reason='not enough room in /home')
            body[K('end_refusal')] = refusal
            client = self.bob_client if by_bob else None
            status = (await self.call('transaction_update_path', body=body, client=client))[0]
            seen = []
            for client in (None, self.bob_client):
                _, record, _ = await self.call('peer_transaction_path', tx, client=client)
                seen.append((record[K('status')], record.get(K('end_refusal'))))
            return status, seen

        room = {K('cause'): 'no_room', K('number_a'): 200000000, K('number_b'): 52428800}
        # (mode, refusal, the update's status, what each party reads)
        rows = [
            (6, room, 200, [(6, room)] * 2),
            (7, room, 200, [(7, None)] * 2),
            (6, {K('cause'): 'later', K('number_a'): 0, K('number_b'): 0}, 200,
             [(6, {K('cause'): 'later', K('number_a'): 0, K('number_b'): 0})] * 2),
            (6, {K('cause'): '', K('number_a'): 0, K('number_b'): 0}, 400, [(1, None)] * 2),
            (6, {K('cause'): 'no_room', K('number_a'): -1, K('number_b'): 0}, 400,
             [(1, None)] * 2),
            (6, {K('cause'): 'no_room'}, 400, [(1, None)] * 2),
            (6, 'not an object', 400, [(1, None)] * 2),
        ]
        for mode, refusal, status, seen in rows:
            self.assertEqual(await ended(mode, refusal), (status, seen), (mode, refusal))

    async def test_both_parties_learn_the_relay_and_no_one_else(self):
        status, saved, _ = await self.call('transaction_save_path', body=self.save_body('bob'))
        tx = saved[K('created_id')]
        relay = {K('host'): '127.0.0.1', K('port'): self.service.ready['relay_port']}
        for client in (self.http, self.bob_client):
            self.assertEqual((await self.call('relay_endpoint_path', tx, client=client))[:2],
                             (200, relay))
        # The answer names a TLS server that is really there.
        context = ssl.create_default_context()
        context.check_hostname, context.verify_mode = False, ssl.CERT_NONE
        _, writer = await asyncio.open_connection(relay[K('host')], relay[K('port')],
                                                  ssl=context)
        writer.close()

        carol = self.new_client()
        try:
            await self.create_account('carol@example.com', 'pw3', 'Carol', client=carol)
            await self.sign_in(client=carol, login='carol@example.com', password='pw3',
                               device='2f2e2d2c-2b2a-4928-a726-252423222120')
            _, link, _ = await self.call('links_path', body=wire_body(
                tag_a='l', files=[['a', 1]], note='', link_flag=True))
            rows = [('a stranger', tx, carol, 404), ('unknown', 'a/b c?#', self.http, 404),
                    ('a link', link[K('link_key')][K('link_id')], self.http, 404),
                    ('signed out', tx, self.new_client(), 403)]
            for name, identifier, client, wanted in rows:
                with self.subTest(name):
                    status = (await self.call('relay_endpoint_path', identifier,
                                              client=client))[0]
                    self.assertEqual(status, wanted)
                    if client not in (carol, self.http):
                        await client.close()
        finally:
            await carol.close()
        await self.control('POST', '/transactions/%s/delete' % tx)
        self.assertEqual((await self.call('relay_endpoint_path', tx))[0], 410)

    async def test_the_relay_log_lists_the_pairs_it_joined_and_their_bytes(self):
        port = self.service.ready['relay_port']
        context = ssl.create_default_context()
        context.check_hostname, context.verify_mode = False, ssl.CERT_NONE
        self.assertEqual(await self.control('GET', '/relay/log'), [])
        ends = []
        for _ in range(2):
            reader, writer = await asyncio.open_connection('127.0.0.1', port, ssl=context)
            writer.write(b'\0\x05tx-01')
            await writer.drain()
            ends.append((reader, writer))
        try:
            for reader, _ in ends:
                self.assertEqual(await asyncio.wait_for(reader.readexactly(1), 10), b'\x01')
            ends[0][1].write(b'hello')
            await ends[0][1].drain()
            self.assertEqual(await asyncio.wait_for(ends[1][0].readexactly(5), 10), b'hello')
            self.assertEqual(await self.control('GET', '/relay/log'),
                             [{'transaction': 'tx-01', 'bytes': 5}])
        finally:
            for _, writer in ends:
                writer.close()

    async def test_strangers_and_unknowns(self):
        carol = self.new_client()
        try:
            await self.create_account('carol@example.com', 'pw3', 'Carol', client=carol)
            await self.sign_in(client=carol, login='carol@example.com', password='pw3',
                               device='2f2e2d2c-2b2a-4928-a726-252423222120')
            status, saved, _ = await self.call('transaction_save_path', body=self.save_body('bob'))
            tx = saved[K('created_id')]
            for name, params in [('peer_transaction_path', (tx,)),
                                 ('transaction_path', (tx, 'full')),
                                 ('transaction_by_id_path', (tx,))]:
                with self.subTest(name):
                    self.assertEqual((await self.call(name, *params, client=carol))[0], 404)
            self.assertEqual((await self.call('transaction_by_id_path', 'a/b c?#'))[0], 404)
        finally:
            await carol.close()
        # An address nobody signed up with becomes a placeholder that signing up claims.
        status, saved, _ = await self.call('transaction_save_path',
                                           body=self.save_body('dave@example.com'))
        self.assertTrue(saved[K('recipient_flag')])
        self.assertEqual((await self.call('user_probe_path', 'dave@example.com'))[0], 404)
        self.assertEqual((await self.call('transaction_save_path',
                                          body=self.save_body('no one')))[0], 404)
        await self.call('logout_path')
        created = await self.create_account('dave@example.com', 'pw4', 'Dave')
        self.assertEqual(created[K('result_text')], saved[K('recipient')][K('id')])

    async def test_links_and_quota(self):
        body = wire_body(tag_a='photos', files=[['a.jpg', 1], ['b.jpg', 2]], note='n',
                         link_flag=False)
        status, saved, _ = await self.call('links_path', body=body)
        link = saved[K('link_key')]
        self.assertEqual(link[TYPE_KEY], WIRE.type_name('link_transaction'))
        self.assertNotIn(K('location'), saved)
        self.assertEqual(link[K('files')], [['a.jpg', 1], ['b.jpg', 2]])
        link_id = link[K('link_id')]
        body[K('note')] = 'changed'
        status, saved, _ = await self.call('link_item_path', link_id, body=body)
        self.assertEqual(saved[K('link_key')][K('text_d')], 'changed')
        for method in ('GET', 'POST'):
            status, record, _ = await self.call('link_transaction_path', link_id, method=method,
                                                body={} if method == 'POST' else None)
            self.assertEqual((status, record[K('link_id')]), (200, link_id))
        status, listed, _ = await self.call('links_list_path', 1, 2, suffix=True)
        self.assertEqual([r[K('link_id')] for r in listed[K('links')]], [link_id])
        status, text, _ = await self.call('link_text_path', raw=WIRE.text('fixed_body').encode())
        self.assertIn(K('link_text'), text)
        status, _, _ = await self.call('links_path', body=dict(body, **{K('files'): [['a', 1, 2]]}))
        self.assertEqual(status, 400)

        await self.control('POST', '/accounts', {'login': 'alice@example.com', 'quota': 4})
        status, refusal, _ = await self.call('links_path', body=body)
        self.assertEqual((status, refusal), (402, {K('reason'): 'link storage quota exceeded',
                                                   K('number_a'): 3, K('number_b'): 4}))
        # Saving the same link again counts its files once.
        self.assertEqual((await self.call('link_item_path', link_id, body=body))[0], 200)
        await self.control('POST', '/accounts', {'login': 'alice@example.com', 'quota': 3})
        self.assertEqual((await self.call('link_text_path', raw=b'{}'))[0], 402)


if __name__ == '__main__':
    unittest.main()


class BadInput(Accounts):

    async def test_no_operation_fails_on_malformed_input(self):
        """Every verb of every route, with bodies and parameters that make no sense,
        gets a refusal with the marker, never an internal error."""
        bodies = [b'', b'not json', b'[1, 2]', b'{}', json.dumps({
            K(name): value for name, value in [
                ('login', 5), ('device_id', []), ('transaction_id', {}), ('files', 'x'),
                ('ids', 'x'), ('mode', 'x'), ('real_value', 'x'), ('recipient_ref', None),
                ('tag_a', 1), ('subject', 2), ('code', 3), ('device', 4),
                ('endpoints_1', 'x'), ('credential', 5), ('lists', 'x'),
                ('old_password_hash', 1)]}).encode()]
        marker = WIRE.header('api_marker_header')
        # Signing out last keeps the sessions for every other route.
        for route in sorted(WIRE.routes, key=lambda r: r.name == 'logout_path'):
            params = ['%00%FF' if i == 0 else 'x' for i, _ in enumerate(route.params)]
            for method in route.methods:
                for body in bodies:
                    for client in (self.http, self.bob_client):
                        with self.subTest(route=route.name, method=method, body=body[:20]):
                            status, _, headers = await self.call(
                                route.name, *params, method=method, raw=body, client=client)
                            self.assertLess(status, 500)
                            self.assertIn(marker, headers)
