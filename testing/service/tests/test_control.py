"""The control interface: scripted answers, hit counters, the raw request log."""
import asyncio
import os
import socket
import ssl
import time
import unittest

import aiohttp

from harness import WIRE, ServiceTest

MARKER = WIRE.header('api_marker_header')


def raw_exchange(port, request):
    """Sends a raw HTTP/1.0 request and returns everything the service sent back."""
    with socket.create_connection(('127.0.0.1', port), timeout=10) as sock:
        sock.sendall(request)
        chunks = []
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    return b''.join(chunks)


class ScriptedAnswers(ServiceTest):

    async def test_scripted_statuses_then_the_real_answer(self):
        await self.control('POST', '/script', {'route': 'probe_path', 'status': 503,
                                               'body': 'busy', 'times': 2})
        seen = [await self.call('probe_path') for _ in range(3)]
        self.assertEqual([status for status, _, _ in seen], [503, 503, 200])
        self.assertEqual(seen[0][1], 'busy')
        self.assertTrue(all(MARKER in headers for _, _, headers in seen))
        self.assertEqual((await self.control('GET', '/hits'))['probe_path'], 3)
        await self.control('DELETE', '/hits')
        self.assertEqual(await self.control('GET', '/hits'), {})

    async def test_marker_redirect_body_and_delay(self):
        rows = [
            ({'marker': False, 'body': {'mode': True}}, 200, None),
            ({'status': 302, 'location': 'http://127.0.0.1:1/elsewhere'}, 302, None),
            ({'status': 402, 'body': {WIRE.key('reason'): 'full', WIRE.key('number_a'): 1,
                                      WIRE.key('number_b'): 2}}, 402, None),
            ({'status': 402, 'body': 'not json'}, 402, None),
            ({'body': '{"truncated'}, 200, None),
        ]
        for script, status, _ in rows:
            with self.subTest(script):
                await self.control('POST', '/script', dict(script, route='probe_path'))
                got, body, headers = await self.call('probe_path')
                self.assertEqual(got, status)
                self.assertEqual(MARKER in headers, script.get('marker', True))
                if 'location' in script:
                    self.assertEqual(headers['Location'], script['location'])
                self.assertEqual(body, script.get('body', ''))
        await self.control('POST', '/script', {'route': 'probe_path', 'delay': 0.5})
        started = time.monotonic()
        await self.call('probe_path')
        self.assertGreaterEqual(time.monotonic() - started, 0.5)

    async def test_close_and_truncate_end_the_connection(self):
        port = self.service.ready['api_port']
        request = b'GET ' + WIRE.build_path('probe_path').encode() + b' HTTP/1.0\r\n\r\n'
        await self.control('POST', '/script', {'route': 'probe_path', 'close': True})
        self.assertEqual(await asyncio.to_thread(raw_exchange, port, request), b'')
        await self.control('POST', '/script', {'route': 'probe_path', 'truncate': True,
                                               'body': {'mode': True, 'note': 'x'}})
        answer = await asyncio.to_thread(raw_exchange, port, request)
        head, _, body = answer.partition(b'\r\n\r\n')
        length = int([line.split(b':')[1] for line in head.split(b'\r\n')
                      if line.lower().startswith(b'content-length')][0])
        self.assertLess(len(body), length)
        # The next request gets the real answer.
        self.assertIn(b'200 OK', await asyncio.to_thread(raw_exchange, port, request))

    async def test_raw_request_log_shows_the_escaping(self):
        path = WIRE.build_path('user_path', 'a/b c?#')
        self.assertNotIn('/b', path.rsplit('/', 1)[-1])
        status, _, headers = await self.call('user_path', 'a/b c?#')
        self.assertEqual(status, 404)
        self.assertIn(MARKER, headers)
        logged = await self.control('GET', '/requests')
        self.assertEqual(logged[-1]['path'], path)
        self.assertEqual(logged[-1]['route'], 'user_path')
        self.assertTrue(path.endswith('/a%2Fb%20c%3F%23'))
        # Paths the table does not know, bytes that are not UTF-8 and bodies past the
        # limit still answer with the marker.
        for path, data, status in [('/nowhere', None, 404),
                                   (WIRE.build_path('user_path', 'x')[:-1] + '%FF', None, 404),
                                   (WIRE.build_path('probe_path'), None, 200),
                                   (WIRE.build_path('account_path'), b'x' * (9 << 20), 413)]:
            async with self.http.request('POST' if data else 'GET', self.service.api + path,
                                         data=data) as answer:
                self.assertEqual(answer.status, status, path)
                self.assertIn(MARKER, answer.headers)
        await self.control('DELETE', '/requests')
        self.assertEqual(await self.control('GET', '/requests'), [])

    async def test_scripts_match_by_method_and_clear(self):
        await self.control('POST', '/script', {'route': 'transactions_path', 'method': 'POST',
                                               'status': 500, 'times': 0})
        status, _, _ = await self.call('transactions_path', method='GET')
        self.assertEqual(status, 403)  # not signed in: the real answer
        for _ in range(2):
            self.assertEqual((await self.call('transactions_path', method='POST', body={}))[0],
                             500)
        await self.control('DELETE', '/script')
        self.assertEqual((await self.call('transactions_path', method='POST', body={}))[0], 403)

    async def test_service_stops_cleanly_on_sigterm_while_a_request_waits(self):
        await self.control('POST', '/script', {'route': 'probe_path', 'delay': 30})
        pending = asyncio.ensure_future(self.call('probe_path'))
        await asyncio.sleep(0.3)
        status = await asyncio.to_thread(self.service.stop)
        self.assertEqual(status, 0)
        with self.assertRaises(aiohttp.ClientError):
            await pending
        self.service.start()
        self.assertEqual((await self.call('probe_path'))[0], 200)


class OverTls(ServiceTest):

    def service_args(self):
        return ['--tls']

    async def test_the_api_speaks_https_with_the_build_trees_certificate(self):
        self.assertEqual(self.service.ready['scheme'], 'https')
        trusted = ssl.create_default_context(
            cafile=os.path.join(self.service.keys, 'service.crt'))
        url = 'https://127.0.0.1:%d%s' % (self.service.ready['api_port'],
                                          WIRE.build_path('probe_path'))
        async with self.http.get(url, ssl=trusted) as answer:
            self.assertEqual(answer.status, 200)
            self.assertIn(MARKER, answer.headers)
        with self.assertRaises(aiohttp.ClientConnectorCertificateError):
            async with self.http.get(url, ssl=ssl.create_default_context()):
                pass


if __name__ == '__main__':
    unittest.main()
