"""Changes of the account values reach the account's client: whenever a link
of the account changes (the bytes its links take) and when the control
interface changes the level or the link quota.

Control routes (JSON bodies):
  POST /account_values        {login, level?, quota?}: set the account's
                              level (0 or 1) and link quota in bytes; the
                              account's connections get the new values
"""
import logging

from aiohttp import web

import interface_tables
import ops_interface
import records

log = logging.getLogger('account_values')


class AccountValues:
    def __init__(self, service):
        self.service = service
        self.wire = service.wire

    def on_change(self, kind, user_ids, record):
        if kind != 'link_transaction':
            return
        owner = record.get(self.wire.key('sender_id'))
        if owner:
            ops_interface.push_account_values(self.service, owner)

    async def route_values(self, request):
        body = await request.json()
        store = self.service.store
        user = store.user_by_login((body.get('login') or '').lower())
        if user is None:
            return web.json_response({'error': 'no such account'}, status=404)
        if 'level' in body:
            interface_tables.set_account_level(store, user['id'], int(body['level']))
        if 'quota' in body:
            self.service.quotas[user['id']] = int(body['quota'])
        ops_interface.push_account_values(self.service, user['id'])
        log.info('account values changed')
        return web.json_response(records.account_values_json(self.service, user['id']))

    async def stop(self):
        pass


async def start(service):
    values = AccountValues(service)
    service.subscribe(values.on_change)
    service.control_routes.append(('POST', '/account_values', values.route_values))
    return values
