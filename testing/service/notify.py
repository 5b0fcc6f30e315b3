"""The notification channel of the local service.

A TLS server on loopback (the build tree's service certificate): each
connection sends the greeting, which comes back unchanged, then the connect
request, checked against a live session of that user and device and answered
with a code; then every ping is answered with a pong, and the service's own
changes are pushed to the connections of the users they concern. Every
message is one compact JSON object ended by a newline.

Control routes (JSON bodies):
  GET  /notify/log          what each connection sent (greeting, connect
                            request without its session identifier, ping times)
  POST /notify/push         {message, connection?|user_id?, stamp?}: send one
                            message; `stamp` names a member that gets the send
                            time (wall clock, nanoseconds, as text)
  POST /notify/burst        {messages: [..], count, connection?|user_id?}:
                            send count messages, cycling through the list
  POST /notify/fault        {fault, code?, message?, delay?}: the fault that
                            new connections meet (null clears it), or, for the
                            mid-stream faults, what live connections get now
"""
import asyncio
import itertools
import json
import logging
import os
import ssl
import tempfile
import time

from aiohttp import web

import make_keys
import records
from ops_data import finished_statuses

log = logging.getLogger('notify')

# Faults met at the next connection attempts, until cleared.
CONNECT_FAULTS = ('greeting_late', 'greeting_other', 'refuse', 'reconnect', 'no_pong',
                  'wrong_certificate', 'tls_failure', 'stall_greeting', 'drop_after_accept')
# Faults done at once on every live connection.
STREAM_FAULTS = ('drop', 'stall', 'garbage', 'array', 'kind_wrong_type', 'unlisted_kind',
                 'half_then_close', 'terminate')
# How long greeting_late waits when the fault gives no delay (seconds).
LATE_GREETING_SECONDS = 1.0
# Messages a burst writes at once.
BURST_BATCH = 1000
# A connection's message is at most this long.
MAX_LINE_BYTES = 1 << 20
# When set, a folder that gets a copy of every message the channel sends,
# one file each (the fuzz targets' seeds are cut from them).
CAPTURE_VARIABLE = 'TOLVANE_SERVICE_CAPTURE'
captured = itertools.count()


def capture(data):
    folder = os.environ.get(CAPTURE_VARIABLE)
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    name = 'notification-%d-%d' % (os.getpid(), next(captured))
    with open(os.path.join(folder, name), 'wb') as out:
        out.write(data)


def encode(message):
    return json.dumps(message, separators=(',', ':')).encode() + b'\n'


class Connection:
    def __init__(self, number, reader, writer):
        self.number = number
        self.reader = reader
        self.writer = writer
        self.user_id = None
        self.device_id = None
        self.record = {'connection': number, 'greeting': None, 'connect': None,
                       'accepted': False, 'pings': [], 'closed': False}
        self.stalled = False

    async def send(self, data):
        if self.stalled or self.writer.is_closing():
            return
        capture(data)
        self.writer.write(data)
        await self.writer.drain()

    def drop(self):
        """Ends the TCP connection without the TLS closing exchange."""
        transport = self.writer.transport
        raw = transport.get_extra_info('socket')
        try:
            transport.abort()
        except Exception:
            if raw is not None:
                raw.close()


class Channel:
    def __init__(self, service):
        self.service = service
        self.wire = service.wire
        self.server = None
        self.connections = {}
        # Set once the service stops: the store is closing, and connections
        # that end now tell nobody of their device.
        self.stopping = False
        self.records = []
        self.counter = 0
        self.fault = None
        self.kind = self.wire.table['codes']['notification_kind']
        self.connect_codes = self.wire.table['codes']['notification_connect']
        self.context = service.tls_context()
        self.other_folder = tempfile.TemporaryDirectory(prefix='notify-other-cert-')
        self.other_context = None
        self.ready_fields = {}

    def key(self, name):
        return self.wire.key(name)

    def other_certificate_context(self):
        if self.other_context is None:
            make_keys.make_certificate(self.other_folder.name)
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(os.path.join(self.other_folder.name, make_keys.SERVICE_CERT),
                                    os.path.join(self.other_folder.name, make_keys.SERVICE_KEY))
            self.other_context = context
        return self.other_context

    async def start(self, host):
        # A fixed port (--notify-port) lets a running client find the channel
        # again after the service was stopped and started.
        port = getattr(getattr(self.service, 'args', None), 'notify_port', 0) or 0
        self.server = await asyncio.start_server(self.serve, host, port, limit=MAX_LINE_BYTES,
                                                 reuse_address=True)
        port = self.server.sockets[0].getsockname()[1]
        self.ready_fields = {'notify_port': port}
        self.service.notification_address = (host, port, 1)
        self.service.subscribe(self.on_change)

    async def stop(self):
        self.stopping = True
        for connection in list(self.connections.values()):
            connection.drop()
        if self.server is not None:
            self.server.close()
        self.other_folder.cleanup()

    # --- one connection ------------------------------------------------------

    async def serve(self, reader, writer):
        self.counter += 1
        connection = Connection(self.counter, reader, writer)
        self.records.append(connection.record)
        fault = self.fault or {}
        name = fault.get('fault')
        try:
            if name == 'tls_failure':
                await reader.read(1)
                writer.write(b'\x15\x03\x03\x00\x02\x02\x28')  # a TLS alert, no handshake
                await writer.drain()
                return
            context = self.other_certificate_context() if name == 'wrong_certificate' \
                else self.context
            await writer.start_tls(context)
            await self.handshake(connection, name, fault)
            if connection.record['accepted']:
                self.connections[connection.number] = connection
                self.device_came_or_went(connection)
                if name == 'drop_after_accept':
                    connection.drop()
                    return
                await self.read_loop(connection, name == 'no_pong')
        except (ConnectionError, ssl.SSLError, asyncio.IncompleteReadError, OSError,
                asyncio.LimitOverrunError, ValueError) as error:
            log.info('notification connection %d ended: %s', connection.number,
                     type(error).__name__)
        finally:
            connection.record['closed'] = True
            if self.connections.pop(connection.number, None) is not None:
                self.device_came_or_went(connection)
            if not writer.is_closing():
                connection.drop()

    async def read_message(self, connection):
        line = await connection.reader.readline()
        if not line:
            raise ConnectionError('closed')
        message = json.loads(line)
        if not isinstance(message, dict):
            raise ValueError('not an object')
        return message

    async def handshake(self, connection, name, fault):
        greeting = await self.read_message(connection)
        text = greeting.get(self.key('greeting'))
        connection.record['greeting'] = text
        connection.record['greeting_time'] = time.time()
        if name == 'stall_greeting':
            await asyncio.Event().wait()
        if name == 'greeting_late':
            await asyncio.sleep(fault.get('delay', LATE_GREETING_SECONDS))
        answer = fault.get('text', 'XXXX') if name == 'greeting_other' else text
        await connection.send(encode({self.key('greeting'): answer}))
        request = await self.read_message(connection)
        session_id = request.get(self.key('session_id'))
        shown = {k: v for k, v in request.items() if k != self.key('session_id')}
        connection.record['connect'] = shown
        user_id = request.get(self.key('user_id'))
        device_id = request.get(self.key('device_id'))
        found = self.service.session_for_cookie(session_id) if isinstance(session_id, str) \
            else None
        log.info('notification connect of user %s device %s', user_id, device_id)
        if name == 'reconnect':
            await connection.send(encode({self.key('kind'): self.kind['reconnect']}))
            return
        if name == 'refuse':
            code, text = fault.get('code', 401), fault.get('message', 'refused')
        elif found is None or list(found) != [user_id, device_id]:
            code, text = self.connect_codes['no_session'], 'no such session'
        else:
            code, text = self.connect_codes['accepted'], 'welcome'
        await connection.send(encode({self.key('kind'): self.kind['code_message'],
                                      self.key('code'): code, self.key('message'): text}))
        if code == self.connect_codes['accepted']:
            connection.user_id, connection.device_id = user_id, device_id
            connection.record['accepted'] = True

    async def read_loop(self, connection, no_pong):
        while True:
            message = await self.read_message(connection)
            if self.key('ping') in message:
                connection.record['pings'].append(time.time())
                if not no_pong:
                    await connection.send(encode({self.key('kind'): self.kind['pong']}))

    # --- pushes ----------------------------------------------------------------

    def targets(self, body):
        if body.get('connection') is not None:
            found = self.connections.get(body['connection'])
            return [found] if found else []
        if body.get('user_id') is not None:
            return [c for c in self.connections.values() if c.user_id == body['user_id']]
        return list(self.connections.values())

    def send_to_users(self, user_ids, message):
        data = encode(message)
        for connection in list(self.connections.values()):
            if connection.user_id in user_ids:
                asyncio.ensure_future(connection.send(data))

    def device_came_or_went(self, connection):
        """Presence: the users related to the connection's user, and the
        account's own other devices, hear of its device's first connection
        and of its last one ending."""
        if self.stopping:
            return
        user_id, device_id = connection.user_id, connection.device_id
        live = [c for c in self.connections.values() if c.user_id == user_id]
        of_device = sum(1 for c in live if c.device_id == device_id)
        if of_device != (1 if connection.number in self.connections else 0):
            return  # another connection of that device came before or stays
        device_live = of_device > 0
        data = encode({
            self.key('kind'): self.kind['user_status'], self.key('user_id'): user_id,
            self.key('status'): bool(live), self.key('device_id'): device_id,
            self.key('device_status'): device_live})
        related = set(records.related_user_ids(self.service, user_id))
        for other in list(self.connections.values()):
            if other.user_id in related or (other.user_id == user_id
                                            and other.device_id != device_id):
                asyncio.ensure_future(other.send(data))

    def endpoints_published(self, user_id, record):
        """A device's endpoints reach the other party of every open peer
        transaction that device takes part in."""
        device_id = record['device_id']
        endpoints = {
            self.key(name): [{self.key('address'): address, self.key('port'): port}
                             for address, port in record[side]]
            for name, side in (('first_endpoints', 'first'), ('second_endpoints', 'second'))}
        for row in self.service.store.transactions_of(user_id, 'peer'):
            if row['status'] in finished_statuses(self.wire):
                continue
            stored = json.loads(row['record'])
            if device_id == stored.get('sender_device_id'):
                other = row['recipient_id']
            elif device_id == stored.get('recipient_device_id'):
                other = row['sender_id']
            else:
                continue
            self.send_to_users([other], {
                self.key('kind'): self.kind['peer_endpoints'],
                self.key('transaction_id'): row['id'], self.key('status'): True,
                self.key('endpoints'): endpoints})

    def on_change(self, kind, user_ids, record):
        if kind == 'device_endpoints':
            for user_id in user_ids:
                self.endpoints_published(user_id, record)
            return
        message = dict(record)
        message[self.key('kind')] = self.kind[kind]
        self.send_to_users(user_ids, message)

    async def stream_fault(self, name, body):
        payloads = {
            'garbage': b'\x01not json at all\n',
            'array': encode([{self.key('kind'): self.kind['pong']}]),
            'kind_wrong_type': encode({self.key('kind'): 'pong'}),
            'unlisted_kind': encode({self.key('kind'): 5}),
            'half_then_close': b'{"' + self.key('kind').encode() + b'":10,"user',
            'terminate': encode({self.key('kind'): self.kind['terminate']}),
        }
        for connection in self.targets(body):
            if name == 'drop':
                connection.drop()
            elif name == 'stall':
                connection.stalled = True
            else:
                await connection.send(payloads[name])
                if name == 'half_then_close':
                    connection.drop()

    # --- control routes --------------------------------------------------------

    async def route_log(self, request):
        return web.json_response(self.records)

    async def route_push(self, request):
        body = await request.json()
        targets = self.targets(body)
        message = body['message']
        if body.get('stamp'):
            # The send time, for latency measurements: a text member of the
            # message gets the wall clock in nanoseconds.
            message = dict(message)
            message[body['stamp']] = str(time.time_ns())
        for connection in targets:
            await connection.send(encode(message))
        return web.json_response({'sent': len(targets)})

    async def route_burst(self, request):
        body = await request.json()
        messages = [encode(m) for m in body['messages']]
        count = int(body['count'])
        targets = self.targets(body)
        # Written in batches, so that the service is not what limits the rate.
        batches = []
        for start in range(0, count, BURST_BATCH):
            batches.append(b''.join(messages[index % len(messages)]
                                    for index in range(start, min(count, start + BURST_BATCH))))
        for connection in targets:
            for batch in batches:
                connection.writer.write(batch)
                await connection.writer.drain()
        return web.json_response({'sent': count * len(targets)})

    async def route_fault(self, request):
        body = await request.json()
        name = body.get('fault')
        if name in STREAM_FAULTS:
            await self.stream_fault(name, body)
        elif name is None or name in CONNECT_FAULTS:
            self.fault = body if name else None
        else:
            return web.json_response({'error': 'unknown fault'}, status=400)
        return web.json_response({'fault': name})


async def start(service):
    channel = Channel(service)
    await channel.start(service.host)
    service.control_routes.append(('GET', '/notify/log', channel.route_log))
    service.control_routes.append(('POST', '/notify/push', channel.route_push))
    service.control_routes.append(('POST', '/notify/burst', channel.route_burst))
    service.control_routes.append(('POST', '/notify/fault', channel.route_fault))
    return channel
