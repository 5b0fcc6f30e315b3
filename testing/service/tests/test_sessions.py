"""Device removals pushed to the account, device use times and the
transactions a snapshot taken again carries as updates."""
import re
import unittest

from harness import DEVICE, K, TwoAccountsTest, wire_body
from test_notify import KIND, Client

TIME = re.compile(r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$')


class Sessions(TwoAccountsTest):

    async def test_a_removed_device_is_pushed_and_left_out_of_the_snapshot(self):
        cookie = [c.value for c in self.http.cookie_jar][0]
        client = await Client(self).open()
        try:
            await client.connect(self.alice, cookie)
            answer = await self.control('POST', '/devices/%s/remove' % DEVICE, {})
            self.assertEqual(answer['sent'], 1)
            message = await client.read()
            self.assertEqual(message, {K('kind'): KIND['payload'], K('devices'): [
                {K('id'): DEVICE, K('removed'): True}]})
        finally:
            client.close()
        status, snapshot, _ = await self.call('snapshot_path', 'true')
        self.assertEqual(status, 200)
        self.assertNotIn(DEVICE, [d[K('id')] for d in snapshot[K('devices')]])
        status, _, _ = await self.call('snapshot_path', 'true')
        self.assertEqual(status, 200)  # the session outlives its device

    async def test_devices_tell_their_last_use_and_a_second_snapshot_its_changes(self):
        status, first, _ = await self.call('snapshot_path', 'true')
        self.assertEqual(status, 200)
        self.assertEqual(first[K('transaction_updates')], [])
        for device in first[K('devices')]:
            self.assertRegex(device[K('time_1')], TIME)
        status, created, _ = await self.call(
            'transactions_path', method='POST', client=self.bob_client,
            body=wire_body(recipient_ref=self.alice, files=['a.txt'], number_1=1, note='hi'))
        self.assertEqual(status, 200, created)
        status, second, _ = await self.call('snapshot_path', 'false')
        self.assertEqual([t[K('id')] for t in second[K('transaction_updates')]],
                         [created[K('created_id')]])
        status, third, _ = await self.call('snapshot_path', 'false')
        self.assertEqual(third[K('transaction_updates')], [])


if __name__ == '__main__':
    unittest.main()
