"""Device removals: a removed device is pushed to its account's connections
as a model update, and the next snapshot leaves it out.

Control routes (JSON bodies):
  POST /devices/{id}/remove   {push?}: the device leaves its account (its
                              sessions stay); with push true (the default) the
                              account's channel connections get a model update
                              that removes it
  POST /notify/model          {user_id, message}: push one model update
                              message (its kind is added) to a user's
                              connections
"""
import asyncio
import json
import logging

from aiohttp import web

log = logging.getLogger('sessions')

class Sessions:
    def __init__(self, service):
        self.service = service
        self.wire = service.wire

    def push(self, user_id, message):
        channel = self.service.modules.get('notify')
        if channel is None:
            return 0
        message = dict(message)
        message[self.wire.key('kind')] = self.wire.table['codes']['notification_kind']['payload']
        data = json.dumps(message, separators=(',', ':')).encode() + b'\n'
        sent = 0
        for connection in list(channel.connections.values()):
            if connection.user_id == user_id:
                asyncio.ensure_future(connection.send(data))
                sent += 1
        return sent

    async def route_remove_device(self, request):
        body = await request.json() if request.can_read_body else {}
        device_id = request.match_info['id']
        store = self.service.store
        device = store.device(device_id)
        if device is None:
            return web.json_response({'error': 'no such device'}, status=404)
        store.run('DELETE FROM devices WHERE id = ?', device_id)
        sent = 0
        if body.get('push', True):
            sent = self.push(device['user_id'], {self.wire.key('devices'): [
                {self.wire.key('id'): device_id, self.wire.key('removed'): True}]})
        log.info('device removed, %d connections told', sent)
        return web.json_response({'sent': sent})

    async def route_model(self, request):
        body = await request.json()
        return web.json_response({'sent': self.push(body['user_id'], body['message'])})

    async def stop(self):
        pass


async def start(service):
    sessions = Sessions(service)
    service.control_routes.append(('POST', '/devices/{id}/remove', sessions.route_remove_device))
    service.control_routes.append(('POST', '/notify/model', sessions.route_model))
    return sessions
