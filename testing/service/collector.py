"""The event collector and the problem-report endpoint of the local service.

One plain-HTTP server on loopback (its port is `collector_port` in the ready
line and in GET /collector). It records what the client posts, as it came on
the wire:

  POST /events/{family}   one event record, a JSON object (family: transfer,
                          account or custom); answered 200 with an empty body
  POST /reports           one problem report, a JSON document whose member
                          `data` holds a Base64 archive; the archive is
                          decoded, written to <data-dir>/reports/<n>.archive
                          and listed; answered 200

Control routes (on the service's control port):
  GET    /collector            {port}
  GET    /collector/events     [{family, headers, record, at}] in arrival order
  DELETE /collector/events
  GET    /collector/reports    [{number, path, headers, document (without the
                               archive), archive_file, members, archive_error}]
  DELETE /collector/reports
  POST   /collector/fault      {status, times?, target?}: the next `times`
                               (default 1) posts of `target` (events, reports
                               or any) are answered with `status`; null clears
"""
import base64
import binascii
import io
import json
import logging
import os
import tarfile
import time
import zipfile

from aiohttp import web

log = logging.getLogger('collector')

# Largest event record or report accepted (bytes).
MAX_BODY_BYTES = 64 * 1024 * 1024
# Records kept for the control interface.
MAX_KEPT = 10000
# Request headers kept with each record (the rest are not the test's business).
KEPT_HEADERS = ('User-Agent', 'Content-Type', 'Cookie', 'Authorization')
# The member of a report that holds the archive.
ARCHIVE_KEY = 'data'


def _members(data):
    """The member names of a tar (any compression) or zip archive."""
    stream = io.BytesIO(data)
    if zipfile.is_zipfile(stream):
        with zipfile.ZipFile(stream) as archive:
            return archive.namelist()
    stream.seek(0)
    with tarfile.open(fileobj=stream, mode='r:*') as archive:
        return archive.getnames()


class Collector:
    def __init__(self, service):
        self.service = service
        self.events = []
        self.reports = []
        self.fault = None
        self.port = None
        self.folder = os.path.join(service.args.data_dir, 'reports')
        os.makedirs(self.folder, exist_ok=True)
        self._runner = None

    # --- the wire side --------------------------------------------------------

    def _faulted(self, target):
        fault = self.fault
        if not fault or fault['target'] not in ('any', target):
            return None
        fault['times'] -= 1
        if fault['times'] == 0:
            self.fault = None
        return fault['status']

    @staticmethod
    def _headers(request):
        return {name: request.headers[name] for name in KEPT_HEADERS if name in request.headers}

    async def _body(self, request):
        data = await request.content.read(MAX_BODY_BYTES + 1)
        if len(data) > MAX_BODY_BYTES:
            raise web.HTTPRequestEntityTooLarge(max_size=MAX_BODY_BYTES, actual_size=len(data))
        try:
            value = json.loads(data.decode('utf-8'))
        except (UnicodeDecodeError, ValueError):
            raise web.HTTPBadRequest(text='the body is not JSON') from None
        if not isinstance(value, dict):
            raise web.HTTPBadRequest(text='the body is not a JSON object')
        return value

    async def post_event(self, request):
        status = self._faulted('events')
        record = await self._body(request)
        if status is not None:
            log.info('event %s answered %d (fault)', record.get('event'), status)
            return web.Response(status=status, text='fault')
        family = request.match_info['family']
        if len(self.events) < MAX_KEPT:
            self.events.append({'family': family, 'headers': self._headers(request),
                                'record': record, 'at': time.time()})
        log.info('event %s/%s', family, record.get('event'))
        return web.Response(status=200)

    async def post_report(self, request):
        status = self._faulted('reports')
        document = await self._body(request)
        if status is not None:
            log.info('report answered %d (fault)', status)
            return web.Response(status=status, text='fault')
        number = len(self.reports) + 1
        entry = {'number': number, 'path': request.path, 'headers': self._headers(request),
                 'document': {k: v for k, v in document.items() if k != ARCHIVE_KEY},
                 'archive_file': None, 'members': [], 'archive_error': None}
        encoded = document.get(ARCHIVE_KEY)
        if not isinstance(encoded, str):
            entry['archive_error'] = 'no archive'
        else:
            try:
                data = base64.b64decode(encoded, validate=True)
                path = os.path.join(self.folder, '%d.archive' % number)
                with open(path, 'wb') as f:
                    f.write(data)
                entry['archive_file'] = path
                entry['members'] = _members(data)
            except (binascii.Error, ValueError) as error:
                entry['archive_error'] = 'not Base64: %s' % error
            except (tarfile.TarError, zipfile.BadZipFile, EOFError, OSError) as error:
                entry['archive_error'] = 'not an archive: %s' % error
        if len(self.reports) < MAX_KEPT:
            self.reports.append(entry)
        log.info('report %d: %d members', number, len(entry['members']))
        return web.Response(status=200)

    # --- the control side -----------------------------------------------------

    async def control_info(self, request):
        return web.json_response({'port': self.port})

    async def control_events(self, request):
        if request.method == 'DELETE':
            self.events.clear()
            return web.json_response({})
        return web.json_response(self.events)

    async def control_reports(self, request):
        if request.method == 'DELETE':
            self.reports.clear()
            return web.json_response({})
        return web.json_response(self.reports)

    async def control_fault(self, request):
        body = await request.json()
        if not body or body.get('status') is None:
            self.fault = None
        else:
            self.fault = {'status': int(body['status']), 'times': int(body.get('times', 1)),
                          'target': body.get('target', 'any')}
        return web.json_response({'fault': self.fault})

    async def start(self):
        app = web.Application(client_max_size=MAX_BODY_BYTES)
        app.router.add_post('/events/{family}', self.post_event)
        app.router.add_post('/reports', self.post_report)
        self._runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await self._runner.setup()
        site = web.TCPSite(self._runner, self.service.host, 0, reuse_address=True)
        await site.start()
        self.port = site._server.sockets[0].getsockname()[1]
        self.ready_fields = {'collector_port': self.port}
        routes = self.service.control_routes
        routes.append(('GET', '/collector', self.control_info))
        for method in ('GET', 'DELETE'):
            routes.append((method, '/collector/events', self.control_events))
            routes.append((method, '/collector/reports', self.control_reports))
        routes.append(('POST', '/collector/fault', self.control_fault))
        log.info('collecting on %s:%d', self.service.host, self.port)

    async def stop(self):
        if self._runner:
            await self._runner.cleanup()


async def start(service):
    collector = Collector(service)
    await collector.start()
    return collector
