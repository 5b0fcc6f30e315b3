"""The event collector and the problem-report endpoint."""
import base64
import io
import json
import os
import tarfile
import unittest

from harness import ServiceTest


def tar_gz(files):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode='w:gz') as archive:
        for name, content in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(content)
            archive.addfile(info, io.BytesIO(content))
    return data.getvalue()


class Collector(ServiceTest):

    def base(self):
        return 'http://127.0.0.1:%d' % self.service.ready['collector_port']

    async def post(self, path, body, raw=None):
        data = raw if raw is not None else json.dumps(body).encode()
        async with self.http.post(self.base() + path, data=data,
                                  headers={'User-Agent': 'probe/1'}) as answer:
            return answer.status

    async def test_events_are_kept_in_arrival_order_and_a_fault_answers_once(self):
        info = await self.control('GET', '/collector')
        self.assertEqual(info['port'], self.service.ready['collector_port'])
        self.assertEqual(await self.post('/events/account', {'event': 'a'}), 200)
        await self.control('POST', '/collector/fault', {'status': 500, 'target': 'events'})
        self.assertEqual(await self.post('/events/custom', {'event': 'lost'}), 500)
        self.assertEqual(await self.post('/events/custom', {'event': 'b'}), 200)
        self.assertEqual(await self.post('/events/custom', raw=b'not json', body=None), 400)
        events = await self.control('GET', '/collector/events')
        self.assertEqual([(e['family'], e['record']['event']) for e in events],
                         [('account', 'a'), ('custom', 'b')])
        self.assertEqual(events[0]['headers']['User-Agent'], 'probe/1')
        await self.control('DELETE', '/collector/events')
        self.assertEqual(await self.control('GET', '/collector/events'), [])

    async def test_a_report_archive_is_decoded_kept_and_listed(self):
        archive = tar_gz({'notes.txt': b'hello', 'dir/log': b'x'})
        document = {'submitter': 'ada', 'data': base64.b64encode(archive).decode()}
        self.assertEqual(await self.post('/reports', document), 200)
        self.assertEqual(await self.post('/reports', {'submitter': 'bad', 'data': '%%%'}), 200)
        reports = await self.control('GET', '/collector/reports')
        self.assertEqual(len(reports), 2)
        first, second = reports
        self.assertEqual(first['document'], {'submitter': 'ada'})
        self.assertEqual(sorted(first['members']), ['dir/log', 'notes.txt'])
        with open(first['archive_file'], 'rb') as f:
            self.assertEqual(f.read(), archive)
        self.assertIsNone(first['archive_error'])
        self.assertIn('Base64', second['archive_error'])
        self.assertTrue(os.path.dirname(first['archive_file']).endswith('reports'))


if __name__ == '__main__':
    unittest.main()
