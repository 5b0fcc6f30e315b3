"""The plug-in point of the notification channel and the relay."""
import json
import os
import unittest

from harness import K, ServiceTest, wire_body

# A stand-in notification module: what the real one may use of the service.
MODULE = '''
import json
import os

from aiohttp import web


class Channel:
    def __init__(self, service, out):
        self.service = service
        self.out = out
        self.events = []
        self.ready_fields = {'notify_port': 4999}

    async def stop(self):
        with open(self.out, 'w') as f:
            json.dump({'stopped': True, 'events': self.events}, f)


async def start(service):
    channel = Channel(service, os.environ['MODULE_OUT'])
    service.notification_address = ('127.0.0.1', 4999, 7)
    service.subscribe(lambda kind, users, record: channel.events.append([kind, users]))
    service.tls_context()

    async def whoami(request):
        found = service.session_for_cookie(request.query.get('cookie', ''))
        return web.json_response(found)
    service.control_routes.append(('GET', '/notify/whoami', whoami))
    return channel
'''


class OptionalModules(ServiceTest):

    def service_args(self):
        folder = os.path.join(self.scratch.name, 'modules')
        os.makedirs(folder)
        with open(os.path.join(folder, 'notify.py'), 'w') as f:
            f.write(MODULE)
        self.out = os.path.join(self.scratch.name, 'module.json')
        os.environ['MODULE_OUT'] = self.out
        return ['--modules-dir', folder]

    async def test_a_module_sees_sessions_changes_and_stops_with_the_service(self):
        self.assertEqual(self.service.ready['notify_port'], 4999)
        await self.create_account()
        session = await self.sign_in()
        self.assertEqual(session[K('service')], {K('host'): '127.0.0.1', K('port'): 4999,
                                                 K('number'): 7})
        cookie = [c.value for c in self.http.cookie_jar][0]
        found = await self.control('GET', '/notify/whoami?cookie=' + cookie)
        self.assertEqual(found[0], session[K('self')][K('id')])
        self.assertIsNone(await self.control('GET', '/notify/whoami?cookie=nope'))
        await self.call('links_path', body=wire_body(tag_a='x', files=[], note='', link_flag=True))
        self.assertEqual(self.service.stop(), 0)
        with open(self.out) as f:
            reported = json.load(f)
        # The device new to the account, the link, then the account values
        # it changed (account_values.py).
        self.assertEqual(reported['events'], [['payload', [found[0]]],
                                              ['link_transaction', [found[0]]],
                                              ['payload', [found[0]]]])
        self.service.start()


if __name__ == '__main__':
    unittest.main()
