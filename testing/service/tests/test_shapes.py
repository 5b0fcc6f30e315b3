"""Every answer record checked against the `records` section of the wire-names
table: required members present with their JSON types, nothing the record
does not list, and the members in the order the client reads them."""
import unittest

from harness import DEVICE, OTHER_DEVICE, K, WIRE, ServiceTest, wire_body

RECORDS = WIRE.table['records']
TYPE_KEY = WIRE.type_key('type_key')
INTEGER_RANGES = {'int32': (-2 ** 31, 2 ** 31 - 1), 'uint32': (0, 2 ** 32 - 1),
                  'int64': (-2 ** 63, 2 ** 63 - 1), 'uint64': (0, 2 ** 64 - 1)}


def members(name):
    """(key, type, presence) of a record, nested bases expanded."""
    out = []
    for key, kind, presence in RECORDS[name]:
        if key.startswith('('):
            out.extend(members(kind.split(':', 1)[1]))
        else:
            out.append((key, kind, presence))
    return out


class Shapes(ServiceTest):

    def check_value(self, kind, value, where):
        if kind == 'string':
            self.assertIsInstance(value, str, where)
        elif kind == 'bool':
            self.assertIsInstance(value, bool, where)
        elif kind in INTEGER_RANGES:
            self.assertTrue(isinstance(value, int) and not isinstance(value, bool), where)
            low, high = INTEGER_RANGES[kind]
            self.assertTrue(low <= value <= high, where)
        elif kind == 'double':
            self.assertTrue(isinstance(value, (int, float)) and not isinstance(value, bool), where)
        elif kind == 'uuid':
            self.assertRegex(value, r'\A[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\Z', where)
        elif kind in ('strings', 'uuids'):
            self.assertIsInstance(value, list, where)
            for item in value:
                self.check_value('string' if kind == 'strings' else 'uuid', item, where)
        elif kind == 'string_map':
            for item in value:
                self.assertEqual([type(v) for v in item], [str, str], where)
        elif kind == 'pairs':
            for item in value:
                self.assertEqual(len(item), 2, where)
                self.check_value('string', item[0], where)
                self.check_value('int64', item[1], where)
        elif kind == 'kind':
            self.assertIn(value, (WIRE.kind_name(0), WIRE.kind_name(1)), where)
        elif kind == 'time':
            self.assertRegex(value, r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$', where)
        elif kind.startswith('record:'):
            self.check_record(kind[7:], value, where)
        elif kind.startswith('list:'):
            for item in value:
                self.check_record(kind[5:], item, where)
        elif kind.startswith('polylist:'):
            for item in value:
                self.check_record(kind[9:], item, where, polymorphic=True)
        else:
            self.fail('%s: unknown type %s' % (where, kind))

    def check_record(self, name, value, where='', polymorphic=False):
        where = '%s/%s' % (where, name)
        self.assertIsInstance(value, dict, where)
        listed = members(name)
        # A nested transaction is written in its registered-type form; readers skip the name.
        keys = [key for key in value if key != TYPE_KEY]
        if polymorphic or TYPE_KEY in value:
            self.assertEqual(next(iter(value)), TYPE_KEY, where)
        wire_keys = [K(key) for key, _, _ in listed]
        self.assertEqual([k for k in wire_keys if k in keys], keys, where + ': order or extras')
        for key, kind, presence in listed:
            if K(key) not in value:
                self.assertNotEqual(presence, 'required', '%s: %s missing' % (where, key))
                continue
            self.check_value(kind, value[K(key)], '%s.%s' % (where, key))

    async def test_every_answer_record_has_the_tables_shape(self):
        await self.create_account()
        bob = self.new_client()
        try:
            await self.create_account('bob@example.com', 'pw', 'Bob', client=bob)
            await self.sign_in(client=bob, login='bob@example.com', password='pw',
                               device=OTHER_DEVICE)
            session = await self.sign_in()
            self.check_record('Session', session)
            _, saved, _ = await self.call('transaction_save_path', body=wire_body(
                recipient_ref='bob', files=['a'], number_1=1, number_2=1, flag_1=False,
                device_id=DEVICE, note='n'))
            self.check_record('PeerTransactionCreated', saved)
            tx = saved[K('created_id')]
            _, update, _ = await self.call('transaction_update_path', body=wire_body(
                transaction_id=tx, mode=2, device_id=OTHER_DEVICE, info_4='phone'), client=bob)
            self.check_record('TransferUpdate', update)
            _, link, _ = await self.call('links_path', body=wire_body(
                tag_a='l', files=[['a', 1]], note='', link_flag=True))
            self.check_record('LinkSaveAnswer', link)
            self.assertEqual(link[K('link_key')][TYPE_KEY], WIRE.type_name('link_transaction'))
            rows = [
                ('Self', 'self_path', ()),
                ('AccountSnapshot', 'snapshot_path', (1,)),
                ('ServiceAddress', 'notification_endpoint_path', ()),
                ('ProbeResult', 'probe_path', ()),
                ('User', 'user_path', (session[K('self')][K('id')],)),
                ('Device', 'device_path', (DEVICE,)),
                ('TextAnswer', 'text_path', ()),
            ]
            for name, route, params in rows:
                with self.subTest(name):
                    status, answer, _ = await self.call(route, *params)
                    self.assertEqual(status, 200)
                    self.check_record(name, answer)
            for route, params in [('peer_transaction_path', (tx,)),
                                  ('transaction_path', (tx, WIRE.word('transaction_full')))]:
                _, answer, _ = await self.call(route, *params)
                self.check_record('PeerTransaction', answer, polymorphic=True)
            _, relay, _ = await self.call('relay_endpoint_path', tx)
            self.check_record('RelayEndpoint', relay)
            _, answer, _ = await self.call('link_transaction_path',
                                           link[K('link_key')][K('link_id')])
            self.check_record('LinkTransaction', answer, polymorphic=True)
            _, snapshot, _ = await self.call('snapshot_path', 1, client=bob)
            self.assertEqual(len(snapshot[K('transactions')]), 1)
            self.check_record('AccountSnapshot', snapshot)
            await bob.close()
            bob = self.new_client()
            _, created, _ = await self.call('account_path', client=bob,
                                            body=wire_body(login='c@example.com', name='C',
                                                           password_hash='a' * 64,
                                                           password_hash_2='b' * 64,
                                                           signup_text='x'))
            self.check_record('AccountCreated', {k: v for k, v in created.items()
                                                 if k != K('succeeded')})
            _, endpoint, _ = await self.call('endpoints_path', 'me', body=wire_body(
                device=DEVICE, endpoints_1=[wire_body(addr='1.2.3.4', port=1)], endpoints_2=[]))
            _, endpoint, _ = await self.call('endpoint_path', DEVICE)
            self.check_record('DeviceEndpoint', endpoint)
            code = (await self.control('POST', '/codes', {'purpose': 'redeem'}))['code']
            _, answer, _ = await self.call('text_submission_path', body=wire_body(subject=code))
            self.check_record('SubjectAnswer', answer)
        finally:
            await bob.close()


if __name__ == '__main__':
    unittest.main()
