#!/usr/bin/python3
"""Makes the services on this host's loopback reachable from inside a network
namespace, on the same loopback ports there.

    nsfwd.py NAMESPACE PORT[,PORT...] [--cut PORT[,PORT...]]

The program listens on 127.0.0.1:PORT inside NAMESPACE (its listening sockets
are made there through setns) and joins each connection to 127.0.0.1:PORT of
the namespace it was started in. An engine in the namespace therefore reaches
the service, its notification channel, its relay and the object store at the
very addresses the service hands out, while the namespace itself may have no
route anywhere.

SIGUSR1 cuts: every joined connection on the --cut ports is closed at once and
new ones are closed as soon as they are accepted (the relay is gone for the
namespace). SIGUSR2 mends: connections are joined again. SIGHUP freezes: the
connections joined on the --cut ports so far stay open but carry nothing more
(a peer that stops answering), while new ones are joined as usual. Prints
"forwarding" once it listens; SIGTERM ends it.
"""
import asyncio
import ctypes
import os
import signal
import socket
import sys

CLONE_NEWNET = 0x40000000
CHUNK = 256 * 1024


def setns(fd):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.setns(fd, CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, 'setns: %s' % os.strerror(error))


def listeners_in(namespace, ports):
    """Listening sockets on 127.0.0.1:port inside the named namespace."""
    home = os.open('/proc/self/ns/net', os.O_RDONLY)
    target = os.open(os.path.join('/run/netns', namespace), os.O_RDONLY)
    try:
        setns(target)
        sockets = []
        for port in ports:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(('127.0.0.1', port))
            s.listen(128)
            s.setblocking(False)
            sockets.append(s)
        return sockets
    finally:
        setns(home)
        os.close(home)
        os.close(target)


class Forwarder:
    def __init__(self, cut_ports):
        self.cut_ports = set(cut_ports)
        self.cut = False
        self.joined = {}  # port -> set of writers
        self.frozen = set()  # writers that get nothing more
        self.never = asyncio.Event()

    async def pipe(self, reader, writer):
        try:
            while True:
                data = await reader.read(CHUNK)
                if writer in self.frozen:
                    await self.never.wait()
                if not data:
                    break
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError, asyncio.CancelledError):
            pass
        finally:
            writer.close()

    async def serve(self, port, reader, writer):
        if self.cut and port in self.cut_ports:
            writer.transport.abort()
            return
        try:
            up_reader, up_writer = await asyncio.open_connection('127.0.0.1', port)
        except OSError:
            writer.transport.abort()
            return
        mine = self.joined.setdefault(port, set())
        mine.update((writer, up_writer))
        try:
            await asyncio.gather(self.pipe(reader, up_writer), self.pipe(up_reader, writer))
        finally:
            mine.discard(writer)
            mine.discard(up_writer)

    def cut_now(self):
        self.cut = True
        for port in self.cut_ports:
            for writer in list(self.joined.get(port, ())):
                writer.transport.abort()

    def mend(self):
        self.cut = False

    def freeze(self):
        for port in self.cut_ports:
            self.frozen.update(self.joined.get(port, ()))


async def main(argv):
    namespace = argv[0]
    ports = [int(p) for p in argv[1].split(',') if p]
    cut_ports = []
    if len(argv) > 3 and argv[2] == '--cut':
        cut_ports = [int(p) for p in argv[3].split(',') if p]
    forwarder = Forwarder(cut_ports)
    servers = []
    for port, sock in zip(ports, listeners_in(namespace, ports)):
        servers.append(await asyncio.start_server(
            lambda r, w, port=port: forwarder.serve(port, r, w), sock=sock))
    loop = asyncio.get_running_loop()
    stopping = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stopping.set)
    loop.add_signal_handler(signal.SIGUSR1, forwarder.cut_now)
    loop.add_signal_handler(signal.SIGUSR2, forwarder.mend)
    loop.add_signal_handler(signal.SIGHUP, forwarder.freeze)
    print('forwarding', flush=True)
    await stopping.wait()
    for server in servers:
        server.close()


if __name__ == '__main__':
    asyncio.run(main(sys.argv[1:]))
