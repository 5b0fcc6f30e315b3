"""The API server: one catch-all handler that matches the raw path against the
wire-names table, counts the hit, logs the raw request for the control
interface, plays a scripted answer when the control interface queued one, and
otherwise runs the operation. Every answer carries the marker header."""
import asyncio
import hashlib
import json
import logging
import time

from aiohttp import web

log = logging.getLogger('service.api')

OPERATIONS = {}
# Raw request log entries kept for the control interface.
REQUEST_LOG_LIMIT = 2000
# A session unused this long (seconds) has ended.
SESSION_IDLE_LIMIT = 30 * 24 * 3600
# Request bodies larger than this are refused.
BODY_LIMIT = 8 * 1024 * 1024


def operation(route_name, method):
    """Registers the function that serves one verb of one route."""
    def register(function):
        OPERATIONS[(route_name, method)] = function
        return function
    return register


class Refusal(Exception):
    """An answer other than 200 that an operation gives on purpose."""

    def __init__(self, status, body=None, text=None):
        super().__init__(status)
        self.status = status
        self.body = body
        self.text = text


class Call:
    """One request as an operation sees it."""

    def __init__(self, service, request, route, params, body):
        self.service = service
        self.request = request
        self.route = route
        self.params = params
        self.raw_body = body
        self._json = None
        self._session = False
        self.set_cookie = None
        self.clear_cookie = False

    @property
    def wire(self):
        return self.service.wire

    @property
    def store(self):
        return self.service.store

    def json(self):
        """The request body as a JSON object; a body that is not one is a 400."""
        if self._json is None:
            try:
                text = self.raw_body.decode('utf-8').rstrip('\n\r\0 ')
                value = json.loads(text) if text else {}
            except (UnicodeDecodeError, ValueError):
                raise Refusal(400, text='the body is not JSON') from None
            if not isinstance(value, dict):
                raise Refusal(400, text='the body is not a JSON object')
            self._json = value
        return self._json

    def field(self, name, kind=str, required=True, default=None):
        """One member of the body by its system name, type-checked."""
        body = self.json()
        key = self.wire.key(name)
        if key not in body:
            if required:
                raise Refusal(400, text='a member is missing')
            return default
        value = body[key]
        if kind is int:
            ok = isinstance(value, int) and not isinstance(value, bool)
        elif kind is float:
            ok = isinstance(value, (int, float)) and not isinstance(value, bool)
        else:
            ok = isinstance(value, kind)
        if not ok:
            raise Refusal(400, text='a member has the wrong type')
        return value

    def session_token(self):
        cookie = self.request.cookies.get(self.wire.cookie('session_cookie_name'))
        return cookie or None

    def session(self):
        """The live session of the request, or None."""
        if self._session is False:
            token = self.session_token()
            row = None
            if token:
                row = self.store.session(token_hash(token))
                if row is not None and row['last_seen'] < time.time() - SESSION_IDLE_LIMIT:
                    self.store.end_session(row['token_hash'])
                    row = None
                if row is not None:
                    self.store.run('UPDATE sessions SET last_seen = ? WHERE token_hash = ?',
                                   time.time(), row['token_hash'])
            self._session = row
        return self._session

    def require_session(self):
        row = self.session()
        if row is None:
            raise Refusal(403, text='not signed in')
        return row

    def user(self):
        return self.store.user(self.require_session()['user_id'])


def token_hash(token):
    return hashlib.sha256(token.encode('utf-8')).hexdigest()


class ApiServer:
    """Serves the wire operations; scripted answers and counters come from the control side."""

    def __init__(self, service):
        self.service = service
        self.hits = {}
        self.requests = []
        self.scripts = []
        self.app = web.Application(client_max_size=BODY_LIMIT)
        self.app.router.add_route('*', '/{tail:.*}', self.handle)

    # --- control hooks -------------------------------------------------------

    def add_script(self, script):
        self.scripts.append(dict(script, used=0))

    def _take_script(self, route_name, method, raw_path, request):
        for script in self.scripts:
            target = script.get('route')
            if target not in ('*', route_name, raw_path.split('?')[0]):
                continue
            if script.get('method') not in (None, method):
                continue
            if script.get('login') is not None and script['login'] != self._caller(request):
                continue
            script['used'] += 1
            times = script.get('times', 1)
            if times and script['used'] >= times:
                self.scripts.remove(script)
            return script
        return None

    def _caller(self, request):
        """The login of the account whose session the request carries, or None."""
        token = request.cookies.get(self.service.wire.cookie('session_cookie_name'))
        session = self.service.store.session(token_hash(token)) if token else None
        user = self.service.store.user(session['user_id']) if session else None
        return user['login'] if user else None

    # --- the handler ---------------------------------------------------------

    async def handle(self, request):
        started = time.monotonic()
        wire = self.service.wire
        raw_path = request.raw_path
        try:
            body = await request.read()
        except web.HTTPRequestEntityTooLarge:
            self._log(request, 'too large', None, 413, started)
            return self._answer(413, text='the body is too large')
        path_only = raw_path.split('?', 1)[0]
        route, params = wire.find(request.method, path_only)
        name = route.name if route else 'unmatched'
        self.hits[name] = self.hits.get(name, 0) + 1
        self.requests.append({
            'method': request.method, 'path': raw_path, 'route': name,
            'headers': [[k, v] for k, v in request.headers.items()
                        if k.lower() != 'cookie'],
            'cookies': sorted(request.cookies.keys()),
            'body': body.decode('utf-8', errors='replace'),
        })
        del self.requests[:-REQUEST_LOG_LIMIT]
        if self.service.garbage:
            response = web.Response(status=200, body=b'<html>{"not": json',
                                    content_type='application/json')
            response.headers[wire.header('api_marker_header')] = '1'
            self._log(request, name, route, 'garbage', started, scripted=True)
            return response
        script = self._take_script(name, request.method, raw_path, request)
        if script is not None and script.get('serve'):
            # Only slow: after the delay the request is served as usual.
            await asyncio.sleep(float(script.get('delay', 0)))
            script = None
        if script is not None:
            if script.get('apply'):
                # The operation happens; only its answer is the script's.
                await self._serve(request, route, params, body)
            try:
                response = await self._scripted(request, script)
            except asyncio.CancelledError:
                self._log(request, name, route, 'closed', started, scripted=True)
                raise
            self._log(request, name, route, response.status, started, scripted=True)
            return response
        response = await self._serve(request, route, params, body)
        self._log(request, name, route, response.status, started)
        return response

    async def _serve(self, request, route, params, body):
        wire = self.service.wire
        if route is None:
            return self._answer(404, text='no such path')
        if route is False:
            return self._answer(405, text='method not allowed here')
        function = OPERATIONS.get((route.name, request.method))
        if function is None:
            return self._answer(405, text='method not allowed here')
        call = Call(self.service, request, route, params, body)
        try:
            result = function(call)
            if asyncio.iscoroutine(result):
                result = await result
        except Refusal as refusal:
            response = self._answer(refusal.status, refusal.body, refusal.text)
        except Exception:
            log.exception('operation %s failed', route.name)
            response = self._answer(500, text='internal error')
        else:
            if isinstance(result, web.StreamResponse):
                response = result
            else:
                response = self._answer(200, {} if result is None else result)
        response.headers[wire.header('api_marker_header')] = '1'
        if call.set_cookie:
            response.set_cookie(wire.cookie('session_cookie_name'), call.set_cookie, path='/',
                                httponly=True, secure=bool(self.service.args.tls))
        if call.clear_cookie:
            response.del_cookie(wire.cookie('session_cookie_name'), path='/')
        return response

    def _answer(self, status, body=None, text=None):
        wire = self.service.wire
        if body is not None:
            response = web.Response(status=status, body=json.dumps(body).encode('utf-8'),
                                    content_type='application/json')
        else:
            response = web.Response(status=status, text=(text or '') + '\n',
                                    content_type='text/plain')
        response.headers[wire.header('api_marker_header')] = '1'
        return response

    async def _scripted(self, request, script):
        """A scripted answer: delay, close without answering, truncated body,
        or any status, body, marker and redirect location."""
        wire = self.service.wire
        if script.get('delay'):
            await asyncio.sleep(float(script['delay']))
        if script.get('close'):
            request.transport.abort()
            raise asyncio.CancelledError()
        body = script.get('body', '')
        data = (body if isinstance(body, str) else json.dumps(body)).encode('utf-8')
        status = int(script.get('status', 200))
        headers = {}
        if script.get('marker', True):
            headers[wire.header('api_marker_header')] = '1'
        if script.get('location'):
            headers['Location'] = script['location']
        for name, value in script.get('headers', {}).items():
            headers[name] = value
        content_type = script.get('content_type',
                                  'application/json' if not isinstance(body, str) else 'text/plain')
        if script.get('truncate'):
            response = web.StreamResponse(status=status, headers=headers)
            response.content_type = content_type
            response.content_length = len(data) + 100
            await response.prepare(request)
            await response.write(data)
            await response.drain()
            request.transport.abort()
            raise asyncio.CancelledError()
        response = web.Response(status=status, body=data, headers=headers)
        response.content_type = content_type.split(';')[0]
        return response

    def _log(self, request, name, route, status, started, scripted=False):
        # The pattern, not the path: parameters may name users or logins.
        shown = route.pattern if route else '-'
        log.info('%s %s %s %s %.1fms%s', request.method, name, shown, status,
                 (time.monotonic() - started) * 1000, ' scripted' if scripted else '')
