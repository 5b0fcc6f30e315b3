"""The identity provider of the web sign-in, as the local service plays it.

One plain-HTTP server on loopback (its port is `web_sign_in_port` in the
ready line and in GET /web-sign-in on the control port; the environment
variable TOLVANE_WEB_SIGN_IN_PORT fixes it). It speaks the implicit flow:

  GET  /authorize?client_id=&redirect_uri=&response_type=token&state=
       [&login_hint=]
       the sign-in page: an address (login_hint, else the one the provider
       remembers for this browser), a name, whether to share the address;
       Sign in or Decline
  POST /authorize   the form: the browser is sent (303) to the client's
       registered redirect address with, in its fragment,
       access_token=<a one-time sign-in credential of the service>&
       token_type=bearer&state=<state>, or error=access_denied&state=

Only a registered client and its registered redirect address are served;
anything else gets a page that says so, never a redirect. A credential for
an address the person did not share carries no address: the service then
asks the client for one (login_210) and keeps the credential valid.

The provider remembers a person by a persistent cookie (30 days) whose
value's hash is kept in the service's database, and marks each visit with a
session cookie that lasts as long as the browser.

Control routes (on the service's control port):
  GET /web-sign-in            {port, client_id, redirect_uri}
  GET /web-sign-in/requests   [{method, path, cookies (names)}] served so far
"""
import hashlib
import html
import logging
import os
import re
import secrets
import time
import urllib.parse

from aiohttp import web

import ops_account

log = logging.getLogger('web_sign_in')

PORT_VARIABLE = 'TOLVANE_WEB_SIGN_IN_PORT'
# The clients the provider knows, the one address it answers each at, and
# the name it shows the person.
CLIENTS = {'tolvane-web-login': 'https://sign-in.tolvane.invalid/complete'}
NAMES = {'tolvane-web-login': 'Tolvane'}
REMEMBER_COOKIE = 'provider_person'
VISIT_COOKIE = 'provider_visit'
REMEMBER_SECONDS = 30 * 24 * 3600
MAX_FIELD = 512
ADDRESS = re.compile(r'\A[^@\s]+@[^@\s]+\.[^@\s.]+\Z')
MAX_REQUESTS_KEPT = 1000

PAGE = '''<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sign in</title>
<style>
body {{ font-family: sans-serif; background: #f4f4f4; color: #333; margin: 0; }}
main {{ max-width: 360px; margin: 40px auto; background: white; padding: 28px 32px;
        border-radius: 6px; box-shadow: 0 1px 4px rgba(0,0,0,.15); }}
h1 {{ font-size: 20px; margin: 0 0 6px; }}
p {{ font-size: 13px; color: #777; margin: 0 0 18px; }}
label {{ display: block; font-size: 13px; margin: 12px 0 4px; }}
input[type=email], input[type=text] {{ width: 100%; box-sizing: border-box; padding: 8px;
        font-size: 14px; border: 1px solid #ccc; border-radius: 3px; }}
.share {{ margin-top: 14px; font-size: 13px; }}
.buttons {{ margin-top: 22px; display: flex; gap: 10px; }}
button {{ padding: 8px 18px; font-size: 14px; border-radius: 3px; border: 1px solid #bbb;
          background: white; }}
button.main {{ background: #3b6fd4; color: white; border-color: #3b6fd4; }}
</style></head>
<body><main>
<h1>Sign in</h1>
<p>{known}</p>
<form method="post" action="/authorize">
<input type="hidden" name="client_id" value="{client_id}">
<input type="hidden" name="redirect_uri" value="{redirect_uri}">
<input type="hidden" name="state" value="{state}">
<label for="email">E-mail address</label>
<input type="email" id="email" name="email" value="{email}" autofocus>
<label for="name">Name</label>
<input type="text" id="name" name="name" value="{name}">
<div class="share"><label><input type="checkbox" name="share" value="1" checked>
Share my e-mail address with {client_name}</label></div>
<div class="buttons"><button class="main" type="submit" name="action" value="sign-in">Sign in</button>
<button type="submit" name="action" value="decline">Decline</button></div>
</form></main></body></html>
'''

REFUSAL = '''<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sign-in refused</title></head>
<body><p>{reason}</p></body></html>
'''


def _hash(value):
    return hashlib.sha256(value.encode('utf-8')).hexdigest()


class Provider:
    def __init__(self, service):
        self.service = service
        self.store = service.store
        self.port = None
        self.requests = []
        self._runner = None
        self.store.run('CREATE TABLE IF NOT EXISTS web_sign_in_people ('
                       'token_hash TEXT PRIMARY KEY, login TEXT, name TEXT, created REAL)')

    # --- the wire side --------------------------------------------------------

    def _note(self, request):
        if len(self.requests) < MAX_REQUESTS_KEPT:
            self.requests.append({'method': request.method, 'path': request.path,
                                  'cookies': sorted(request.cookies.keys())})

    def _client(self, values):
        """(client id, redirect address, state), or a refusal page."""
        client = values.get('client_id', '')
        redirect = values.get('redirect_uri', '')
        state = values.get('state', '')
        if client not in CLIENTS:
            raise web.HTTPBadRequest(text=REFUSAL.format(reason='This client is unknown here.'),
                                     content_type='text/html')
        if redirect != CLIENTS[client]:
            raise web.HTTPBadRequest(
                text=REFUSAL.format(reason='This is not the client\'s address.'),
                content_type='text/html')
        if not state or len(state) > MAX_FIELD:
            raise web.HTTPBadRequest(text=REFUSAL.format(reason='The request has no state.'),
                                     content_type='text/html')
        return client, redirect, state

    def _remembered(self, request):
        token = request.cookies.get(REMEMBER_COOKIE)
        if not token:
            return None
        return self.store.one('SELECT login, name FROM web_sign_in_people WHERE token_hash = ?',
                              _hash(token))

    async def page(self, request):
        self._note(request)
        values = request.query
        client, redirect, state = self._client(values)
        if values.get('response_type') != 'token':
            raise web.HTTPBadRequest(
                text=REFUSAL.format(reason='Only token answers are given here.'),
                content_type='text/html')
        known = self._remembered(request)
        email = values.get('login_hint', '')[:MAX_FIELD] or (known['login'] if known else '') or ''
        name = (known['name'] if known else '') or ''
        greeting = ('Welcome back, %s.' % known['login']) if known and known['login'] else \
            'Sign in to go on to %s.' % NAMES[client]
        response = web.Response(
            text=PAGE.format(known=html.escape(greeting), client_id=html.escape(client),
                             client_name=html.escape(NAMES[client]),
                             redirect_uri=html.escape(redirect), state=html.escape(state),
                             email=html.escape(email), name=html.escape(name)),
            content_type='text/html')
        response.headers['Cache-Control'] = 'no-store'
        response.set_cookie(VISIT_COOKIE, secrets.token_urlsafe(8), httponly=True,
                            samesite='Lax', path='/')
        return response

    async def submit(self, request):
        self._note(request)
        values = await request.post()
        client, redirect, state = self._client(values)
        if values.get('action') == 'decline':
            answer = {'error': 'access_denied', 'state': state}
            raise web.HTTPSeeOther(redirect + '#' + urllib.parse.urlencode(answer))
        email = values.get('email', '').strip()[:MAX_FIELD].lower()
        name = values.get('name', '').strip()[:MAX_FIELD]
        if email and not ADDRESS.match(email):
            raise web.HTTPBadRequest(text=REFUSAL.format(reason='That is not an address.'),
                                     content_type='text/html')
        shared = email if email and values.get('share') == '1' else None
        user = self.store.user_by_login(shared) if shared else None
        code = ops_account.make_code(self.store, 'credential', user['id'] if user else None,
                                     shared, name)
        token = secrets.token_urlsafe(24)
        self.store.run('INSERT INTO web_sign_in_people VALUES (?, ?, ?, ?)', _hash(token),
                       email or None, name, time.time())
        answer = {'access_token': code, 'token_type': 'bearer', 'state': state}
        response = web.HTTPSeeOther(redirect + '#' + urllib.parse.urlencode(answer))
        response.set_cookie(REMEMBER_COOKIE, token, max_age=REMEMBER_SECONDS, httponly=True,
                            samesite='Lax', path='/')
        log.info('web sign-in for %s (address shared: %s)', client, shared is not None)
        raise response

    # --- the control side -----------------------------------------------------

    async def control_info(self, request):
        client = next(iter(CLIENTS))
        return web.json_response({'port': self.port, 'client_id': client,
                                  'redirect_uri': CLIENTS[client]})

    async def control_requests(self, request):
        return web.json_response(self.requests)

    async def start(self):
        app = web.Application(client_max_size=64 * 1024)
        app.router.add_get('/authorize', self.page)
        app.router.add_post('/authorize', self.submit)
        self._runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await self._runner.setup()
        port = int(os.environ.get(PORT_VARIABLE, '0') or 0)
        site = web.TCPSite(self._runner, self.service.host, port, reuse_address=True)
        await site.start()
        self.port = site._server.sockets[0].getsockname()[1]
        self.ready_fields = {'web_sign_in_port': self.port}
        self.service.control_routes.append(('GET', '/web-sign-in', self.control_info))
        self.service.control_routes.append(('GET', '/web-sign-in/requests',
                                            self.control_requests))
        log.info('web sign-in page on %s:%d', self.service.host, self.port)

    async def stop(self):
        if self._runner:
            await self._runner.cleanup()


async def start(service):
    provider = Provider(service)
    await provider.start()
    return provider
