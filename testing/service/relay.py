#!/usr/bin/env python3
"""The relay of the local service: joins the two devices of a transaction.

Each device opens a TLS connection and sends a greeting: one zero byte, the
length of the transaction identifier in one byte, then the identifier.
When both devices of a transaction are there, the relay answers each with
one byte and from then on copies bytes between the two connections until
either side closes. A greeting that does not arrive in time, or a partner
that does not come, ends the connection.

Standalone:
    relay.py --host 127.0.0.1 --port 0 [--cert FILE --key FILE]
prints "relay listening on HOST:PORT sha1 FINGERPRINT" once it listens
(without --cert it makes a throwaway self-signed certificate). --silent
accepts TLS and then never answers (for tests of the client's limits).

As a module of the local service (service.py starts it when this file is
beside it): `start(service)` listens on loopback with the build tree's
certificate (`service.tls_context()`), sets `service.relay_address` to
(host, port) for the API's relay endpoint, and adds `relay_port` to the
ready line. `start_relay(host, port, ssl_context)` serves elsewhere;
`Relay.fingerprint(cert_pem)` gives the pin.

The control interface's GET /relay/log lists the pairs the relay joined, in
order: {transaction, bytes} (the identifier as text, the bytes it carried
both ways so far), so that a test can tell which transfers went through it.
"""

import argparse
import asyncio
import datetime
import hashlib
import os
import ssl
import sys
import tempfile

GREETING_TIMEOUT = 10.0
PARTNER_TIMEOUT = 120.0
CHUNK = 256 * 1024
ANSWER = b"\x01"


class Relay:
    """Pairs connections by transaction identifier, then splices them."""

    def __init__(self, greeting_timeout=GREETING_TIMEOUT, partner_timeout=PARTNER_TIMEOUT,
                 silent=False):
        self.greeting_timeout = greeting_timeout
        self.partner_timeout = partner_timeout
        self.silent = silent
        self.waiting = {}  # identifier -> (reader, writer, future joined)
        self.tasks = set()  # the connections being served
        self.joined = []  # {transaction, bytes} of every pair joined, in order

    async def close(self):
        """Ends every connection being served."""
        for task in list(self.tasks):
            task.cancel()
        await asyncio.gather(*self.tasks, return_exceptions=True)

    @staticmethod
    def fingerprint(cert_pem):
        der = ssl.PEM_cert_to_DER_cert(cert_pem)
        return hashlib.sha1(der).hexdigest()

    async def read_greeting(self, reader):
        head = await reader.readexactly(2)
        if head[0] != 0:
            raise ValueError("greeting does not start with a zero byte")
        return (await reader.readexactly(head[1])) if head[1] else b""

    async def handle(self, reader, writer):
        task = asyncio.current_task()
        self.tasks.add(task)
        try:
            if self.silent:
                await reader.read()  # until the client gives up
                return
            identifier = await asyncio.wait_for(self.read_greeting(reader), self.greeting_timeout)
            partner = self.waiting.pop(identifier, None)
            if partner is None:
                joined = asyncio.get_running_loop().create_future()
                self.waiting[identifier] = (reader, writer, joined)
                try:
                    await asyncio.wait_for(asyncio.shield(joined), self.partner_timeout)
                except asyncio.TimeoutError:
                    if self.waiting.get(identifier, (None, None, None))[2] is joined:
                        del self.waiting[identifier]
                    return
                await joined  # the partner's handler splices both ways
                return
            other_reader, other_writer, joined = partner
            pair = {'transaction': identifier.decode('utf-8', 'replace'), 'bytes': 0}
            self.joined.append(pair)
            writer.write(ANSWER)
            other_writer.write(ANSWER)
            await asyncio.gather(writer.drain(), other_writer.drain())
            await asyncio.gather(self.pump(reader, other_writer, pair),
                                 self.pump(other_reader, writer, pair))
            if not joined.done():
                joined.set_result(None)
        except (asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError, ValueError,
                ssl.SSLError):
            pass
        except asyncio.CancelledError:
            pass  # the relay is stopping
        finally:
            self.tasks.discard(task)
            writer.close()

    @staticmethod
    async def pump(reader, writer, pair):
        try:
            while True:
                data = await reader.read(CHUNK)
                if not data:
                    break
                pair['bytes'] += len(data)
                writer.write(data)
                await writer.drain()
        except (ConnectionError, ssl.SSLError):
            pass
        finally:
            try:
                writer.close()
            except Exception:  # noqa: BLE001 - closing is best effort
                pass


async def start_relay(host, port, ssl_context, **options):
    """Starts the relay on host:port; returns (server, relay)."""
    relay = Relay(**options)
    server = await asyncio.start_server(relay.handle, host, port, ssl=ssl_context)
    return server, relay


class RelayModule:
    """The relay as a module of the local service."""

    def __init__(self, server, relay):
        self.server = server
        self.relay = relay
        host, port = server.sockets[0].getsockname()[:2]
        self.address = (host, port)
        self.ready_fields = {"relay_port": port}

    def attach(self, service):
        """Makes this the relay of `service`: its address and its control route."""
        service.relay_address = self.address
        service.control_routes.append(('GET', '/relay/log', self.route_log))

    async def route_log(self, request):
        from aiohttp import web  # the standalone relay runs without it
        return web.json_response(self.relay.joined)

    async def stop(self):
        self.server.close()
        await self.relay.close()
        await self.server.wait_closed()


async def start(service):
    """Starts the relay for the local service (see the module text)."""
    server, relay = await start_relay("127.0.0.1", 0, service.tls_context())
    module = RelayModule(server, relay)
    module.attach(service)
    return module


def throwaway_certificate(directory):
    """A self-signed certificate and key in `directory`; their paths."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
    from cryptography.x509.oid import NameOID

    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "tolvane relay")])
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30)).sign(key, hashes.SHA256()))
    cert_path = os.path.join(directory, "relay.crt")
    key_path = os.path.join(directory, "relay.key")
    with open(cert_path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(os.open(key_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.TraditionalOpenSSL,
                                  serialization.NoEncryption()))
    return cert_path, key_path


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--greeting-timeout", type=float, default=GREETING_TIMEOUT)
    parser.add_argument("--partner-timeout", type=float, default=PARTNER_TIMEOUT)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        cert, key = (args.cert, args.key) if args.cert else throwaway_certificate(scratch)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server, _ = await start_relay(args.host, args.port, context, silent=args.silent,
                                      greeting_timeout=args.greeting_timeout,
                                      partner_timeout=args.partner_timeout)
        with open(cert) as f:
            pin = Relay.fingerprint(f.read())
        host, port = server.sockets[0].getsockname()[:2]
        print(f"relay listening on {host}:{port} sha1 {pin}", flush=True)
        async with server:
            await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
