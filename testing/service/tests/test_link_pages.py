"""The page a link's address opens and the download it offers: only the link's
own stored object, found by its key, whatever the request's path holds."""
import html.parser
import unittest
import urllib.parse

from aiohttp import web

from harness import K, WIRE, TwoAccountsTest, wire_body


class Anchors(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.targets = []

    def handle_starttag(self, tag, attrs):
        if tag == 'a':
            self.targets += [value for name, value in attrs if name == 'href']


class LinkPages(TwoAccountsTest):

    async def asyncSetUp(self):
        await super().asyncSetUp()
        # A store that serves one object and notes every path it is asked for.
        self.asked = []
        self.store_down = False

        async def serve(request):
            self.asked.append(request.raw_path)
            if self.store_down:
                return web.Response(status=500)
            if request.raw_path == '/bucket/links/%s/holiday%%20photos.zip' % self.link_id:
                return web.Response(body=b'PK\x03\x04 the archive')
            return web.Response(status=404)
        app = web.Application()
        app.router.add_get('/{tail:.*}', serve)
        self.store = web.AppRunner(app)
        await self.store.setup()
        site = web.TCPSite(self.store, '127.0.0.1', 0)
        await site.start()
        self.store_url = 'http://127.0.0.1:%d/bucket' % site._server.sockets[0].getsockname()[1]
        status, saved, _ = await self.call('links_path', body=wire_body(
            tag_a='holiday photos.zip', files=[['sea.jpg', 1000], ['<b>sun</b>.jpg', 24]],
            note='from the beach', link_flag=False))
        record = saved[K('link_key')]
        self.link_id, self.key, self.address = (record[K('link_id')], record[K('text_b')],
                                                record[K('text_c')])

    async def asyncTearDown(self):
        await self.store.cleanup()
        await super().asyncTearDown()

    async def get(self, path):
        async with self.http.get(self.service.api + path, allow_redirects=False) as answer:
            return answer.status, await answer.read(), answer.headers

    async def set_status(self, name):
        status, _, _ = await self.call('transaction_values_path', self.link_id, body=wire_body(
            mode=WIRE.table['codes']['transaction_status'][name]))
        self.assertEqual(status, 200)

    async def test_the_address_opens_the_page_and_downloads_only_the_links_object(self):
        self.assertEqual(self.address, '%s/l/%s' % (self.service.api, self.key))
        page_path = WIRE.build_path('link_page_path', self.key)
        file_path = WIRE.build_path('link_file_path', self.key)
        # The account hands the client the host and template of that address.
        _, snapshot, _ = await self.call('snapshot_path', 1)
        watched = snapshot[K('watched')]
        self.assertEqual(watched[K('second_text')] % (watched[K('first_text')], self.key),
                         self.address)

        status, page, _ = await self.get(page_path)
        self.assertEqual(status, 200)
        self.assertIn(b'still being uploaded', page)
        self.assertIn(b'&lt;b&gt;sun&lt;/b&gt;.jpg', page, 'names are escaped')
        self.assertEqual((await self.get(file_path))[0], 404)

        await self.set_status('finished')
        self.assertEqual((await self.get(file_path))[0], 503, 'no storage set yet')
        await self.control('POST', '/storage', {'store': self.store_url})
        status, page, _ = await self.get(page_path)
        anchors = Anchors()
        anchors.feed(page.decode('utf-8'))
        self.assertEqual(anchors.targets, [file_path])
        status, body, headers = await self.get(file_path)
        self.assertEqual((status, body), (200, b'PK\x03\x04 the archive'))
        self.assertIn("filename*=UTF-8''holiday%20photos.zip", headers['Content-Disposition'])

        # Nothing else of the request reaches the store: any other key is no
        # link at all, and the store is never asked for it.
        asked = list(self.asked)
        for path in ['/l/%s/file' % self.link_id, '/l/%sx/file' % self.key, '/l/../file',
                     '/l/%2e%2e/file', '/l/' + self.key + '%2F..%2Fother/file',
                     '/l/%s/file/..' % self.key, '/l//file', '/l/' + 'k' * 100]:
            with self.subTest(path):
                self.assertEqual((await self.get(path))[0], 404)
        self.assertEqual(self.asked, asked)

        await self.set_status('deleted')
        self.assertEqual((await self.get(page_path))[0], 410)
        self.assertEqual((await self.get(file_path))[0], 410)

    async def test_every_whole_download_counts_in_the_links_record(self):
        file_path = WIRE.build_path('link_file_path', self.key)

        async def count():
            status, record, _ = await self.call('link_transaction_path', self.link_id)
            self.assertEqual(status, 200)
            return record[K('count_a')]

        self.assertEqual(await count(), 0)
        await self.set_status('finished')
        self.assertEqual((await self.get(file_path))[0], 503)
        await self.control('POST', '/storage', {'store': self.store_url})
        self.assertEqual((await self.get(WIRE.build_path('link_page_path', self.key)))[0], 200)
        self.assertEqual(await count(), 0, 'opening the page is no download')
        for expected in (1, 2):
            self.assertEqual((await self.get(file_path))[0], 200)
            self.assertEqual(await count(), expected)
        self.store_down = True
        self.assertEqual((await self.get(file_path))[0], 502)
        self.assertEqual(await count(), 2, 'a download the store cannot serve counts nothing')

    async def test_the_owners_address_opens_the_owners_page_and_downloads(self):
        alice = (await self.call('text_path'))[1][K('value')]
        bob = (await self.call('text_path', client=self.bob_client))[1][K('value')]
        suffix_key, owner_key = WIRE.query('link_suffix'), WIRE.query('link_owner')
        page_path = WIRE.build_path('link_page_path', self.key)
        file_path = WIRE.build_path('link_file_path', self.key)
        await self.set_status('finished')
        await self.control('POST', '/storage', {'store': self.store_url})

        def query(suffix, owner='alice@example.com'):
            return '?' + urllib.parse.urlencode({suffix_key: suffix, owner_key: owner})

        rows = [(query(alice), True), (query(alice, 'bob@example.com'), True),
                (query(bob), False), (query(bob, 'alice@example.com'), False),
                (query(alice + 'x'), False), (query(''), False), ('?' + owner_key + '=alice', False),
                ('', False)]
        for tail, owner in rows:
            with self.subTest(tail):
                status, page, _ = await self.get(page_path + tail)
                self.assertEqual(status, 200)
                self.assertEqual(b'You shared these files' in page, owner, page)
                anchors = Anchors()
                anchors.feed(page.decode('utf-8'))
                self.assertEqual(anchors.targets, [file_path])
        status, body, _ = await self.get(file_path + query(alice))
        self.assertEqual((status, body), (200, b'PK\x03\x04 the archive'))
        status, page, _ = await self.get(page_path + query(alice))
        self.assertIn(b'downloaded 1 time so far', page)


if __name__ == '__main__':
    unittest.main()
