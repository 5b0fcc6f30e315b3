"""The control interface, for tests only: scripted answers per route, hit
counters, the raw request log, and a few levers on the service's state. It
listens on a second loopback port and speaks plain JSON.

Optional modules (notify.py, relay.py) add their own routes through
`Service.control_routes` before the control server starts."""
import json

from aiohttp import web

import ops_account


def _json(value, status=200):
    return web.json_response(value, status=status)


async def _body(request):
    try:
        value = await request.json()
    except ValueError:
        raise web.HTTPBadRequest(text='the body is not JSON') from None
    if not isinstance(value, dict):
        raise web.HTTPBadRequest(text='the body is not a JSON object')
    return value


def build(service):
    api = service.api
    routes = web.RouteTableDef()

    @routes.post('/script')
    async def add_script(request):
        """One scripted answer: {route (a route name, a raw path, or '*' for every
        request), method?, login?
        (only requests of that account's sessions), status?,
        body? (text or JSON), marker? (default true), delay? (seconds), close?,
        truncate?, location?, headers?, content_type?, times? (default 1, 0: forever),
        apply? (the operation runs, then the scripted answer replaces its own),
        serve? (true: only the delay, then the usual answer)}."""
        script = await _body(request)
        if 'route' not in script:
            raise web.HTTPBadRequest(text='route is required')
        api.add_script(script)
        return _json({'queued': len(api.scripts)})

    @routes.delete('/script')
    async def clear_scripts(request):
        api.scripts.clear()
        return _json({})

    @routes.get('/hits')
    async def hits(request):
        return _json(api.hits)

    @routes.delete('/hits')
    async def clear_hits(request):
        api.hits.clear()
        return _json({})

    @routes.get('/requests')
    async def requests(request):
        return _json(api.requests)

    @routes.delete('/requests')
    async def clear_requests(request):
        api.requests.clear()
        return _json({})

    @routes.post('/codes')
    async def make_code(request):
        """A one-time code: {purpose: reset | credential | redeem, login}."""
        value = await _body(request)
        purpose = value.get('purpose')
        login = (value.get('login') or '').lower() or None
        if purpose not in ('reset', 'credential', 'redeem'):
            raise web.HTTPBadRequest(text='unknown purpose')
        user = service.store.user_by_login(login) if login else None
        if purpose == 'reset' and user is None:
            raise web.HTTPNotFound(text='no such account')
        code = ops_account.make_code(service.store, purpose, user['id'] if user else None, login)
        return _json({'code': code})

    @routes.post('/accounts')
    async def account_state(request):
        """Changes an account: {login, disabled?, settings? {name: value}, quota?}."""
        value = await _body(request)
        user = service.store.user_by_login((value.get('login') or '').lower())
        if user is None:
            raise web.HTTPNotFound(text='no such account')
        if 'disabled' in value:
            service.store.update_user(user['id'], disabled=1 if value['disabled'] else 0)
        for name, setting in (value.get('settings') or {}).items():
            service.store.run('INSERT OR REPLACE INTO settings VALUES (?, ?, ?)', user['id'],
                              str(name), str(setting))
        if 'quota' in value:
            service.quotas[user['id']] = int(value['quota'])
        return _json({'id': user['id']})

    @routes.post('/accounts/{login}/remove')
    async def remove_account(request):
        """Removes an account as the service's staff would: it can no longer sign
        in, its sessions end and its live notification connections are cut, so
        that a client learns of it when it connects again."""
        user = service.store.user_by_login(request.match_info['login'].lower())
        if user is None:
            raise web.HTTPNotFound(text='no such account')
        service.store.update_user(user['id'], disabled=1)
        service.store.end_sessions_of(user['id'])
        channel = service.modules.get('notify')
        cut = 0
        for connection in list(getattr(channel, 'connections', {}).values()):
            if connection.user_id == user['id']:
                connection.drop()
                cut += 1
        return _json({'id': user['id'], 'connections_cut': cut})

    @routes.get('/accounts/{login}')
    async def account(request):
        user = service.store.user_by_login(request.match_info['login'].lower())
        if user is None:
            raise web.HTTPNotFound(text='no such account')
        return _json({'id': user['id'], 'handle': user['handle'], 'name': user['name'],
                      'ghost': bool(user['ghost']),
                      'sessions': service.store.one(
                          'SELECT count(*) AS n FROM sessions WHERE user_id = ?', user['id'])['n'],
                      'devices': [row['id'] for row in service.store.devices_of(user['id'])]})

    @routes.post('/transactions/{id}/delete')
    async def delete_transaction(request):
        cursor = service.store.run('UPDATE transactions SET deleted = 1 WHERE id = ?',
                                   request.match_info['id'])
        if cursor.rowcount == 0:
            raise web.HTTPNotFound(text='no such transaction')
        return _json({})

    @routes.post('/blobs/{id}')
    async def put_blob(request):
        service.store.run('INSERT OR REPLACE INTO blobs VALUES (?, ?)', request.match_info['id'],
                          await request.read())
        return _json({})

    @routes.post('/maintenance')
    async def maintenance(request):
        service.maintenance = bool((await _body(request)).get('on'))
        return _json({'on': service.maintenance})

    @routes.post('/garbage')
    async def garbage(request):
        """{on}: from now on (until off) every API request gets a malformed answer."""
        service.garbage = bool((await _body(request)).get('on'))
        return _json({'on': service.garbage})

    @routes.get('/texts')
    async def texts(request):
        rows = service.store.all('SELECT route, body FROM account_texts ORDER BY serial')
        return _json([{'route': row['route'], 'body': row['body']} for row in rows])

    @routes.get('/status')
    async def status(request):
        return _json({'api_port': service.api_port, 'data': service.store.path,
                      'modules': sorted(service.modules)})

    app = web.Application()
    app.add_routes(routes)
    for method, path, handler in service.control_routes:
        app.router.add_route(method, path, handler)
    return app


__all__ = ['build', 'json']
