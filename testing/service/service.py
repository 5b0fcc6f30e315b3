#!/usr/bin/python3
"""The local service: the server API the client talks to, with its state in
one SQLite file, on loopback only. See README.md beside this file."""
import argparse
import asyncio
import errno
import importlib.util
import ipaddress
import json
import logging
import os
import signal
import ssl
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from aiohttp import web  # noqa: E402

import api  # noqa: E402
import control  # noqa: E402
import link_pages  # noqa: E402,F401  (registers its operations)
import keys  # noqa: E402
import ops_account  # noqa: E402,F401  (registers its operations)
import ops_data  # noqa: E402,F401
import ops_interface  # noqa: E402,F401
import passwords  # noqa: E402
import store  # noqa: E402
import wire  # noqa: E402

# Optional modules started when their file is present: each defines
# `async def start(service)` returning an object with `async def stop()`.
OPTIONAL_MODULES = (
    'notify',
    'relay',
    'sessions',
    'collector',
    'storage',
    'account_values',
    'web_sign_in',
    'updates',
)
# The line a test reads to learn the ports; JSON follows it.
READY_PREFIX = 'service-ready '
DEFAULT_KEYS_DIR_VARIABLE = 'TOLVANE_SERVICE_KEYS_DIR'
# Seconds that requests in flight get to finish after SIGTERM.
SHUTDOWN_GRACE = 1.0

log = logging.getLogger('service')
# Exit status when a port cannot be listened on (in use, or privileged).
EXIT_CANNOT_LISTEN = 3


class CannotListen(Exception):
    """A port of the service cannot be listened on; its text is one line for a person."""

    def __init__(self, host, port, error):
        reason = error.strerror or str(error)
        if error.errno == errno.EADDRINUSE:
            reason = 'it is in use by another program'
        elif error.errno == errno.EACCES:
            reason = 'it is a privileged port (below 1024)' if port < 1024 else 'permission denied'
        super().__init__('cannot listen on %s:%d: %s' % (host, port, reason))


class Service:
    """The running service: its store, its keys and its servers."""

    def __init__(self, args):
        self.args = args
        self.host = args.host
        self.wire = wire.WireNames(args.wire_names)
        self.store = store.Store(args.data_dir)
        self.keys_dir = args.keys_dir
        with open(os.path.join(self.keys_dir, 'authority.pem'), 'rb') as f:
            self.authority = keys.load_private_pem(f.read())
        self.api = api.ApiServer(self)
        self.api_port = None
        self.control_port = None
        # Host, port and number of the notification channel; notify.py sets them.
        self.notification_address = (self.host, 0, 1)
        # Host and port of the relay of peer transactions; relay.py sets them.
        self.relay_address = None
        # Grants of the storage where files are kept; storage.py sets it.
        self.storage = None
        self.maintenance = False
        # Set through the control interface: every API request is answered
        # with a malformed body (status 200, the marker set) until cleared.
        self.garbage = False
        self.quotas = {}
        self.control_routes = []
        self.modules = {}
        self._subscribers = []
        self._runners = []

    # --- what optional modules build on --------------------------------------

    def session_for_cookie(self, token):
        """(user id, device id) of the live session a session cookie value names, or None."""
        row = self.store.session(api.token_hash(token)) if token else None
        return (row['user_id'], row['device_id']) if row else None

    def tls_context(self):
        """A server TLS context with the build tree's service certificate."""
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(os.path.join(self.keys_dir, 'service.crt'),
                                os.path.join(self.keys_dir, 'service.key'))
        return context

    def subscribe(self, callback):
        """callback(kind, user ids, record) runs after every change others should hear of."""
        self._subscribers.append(callback)

    def publish(self, kind, user_ids, record):
        for callback in self._subscribers:
            try:
                callback(kind, [u for u in user_ids if u], record)
            except Exception:
                log.exception('a subscriber failed on %s', kind)

    # A link's address: the link page on the API's own host. The account's
    # watched record hands the client the host and the template.
    @property
    def link_host(self):
        return '%s:%d' % (self.host, self.api_port)

    @property
    def link_template(self):
        pattern = self.wire.route('link_page_path').pattern
        return '%s://%%s%s' % ('https' if self.args.tls else 'http',
                                pattern.replace('{link_key}', '%s'))

    def link_address(self, key):
        return self.link_template % (self.link_host, key)

    def link_usage(self, user_id, exclude=None):
        """(bytes shared as links, quota) of an account."""
        used = 0
        for row in self.store.transactions_of(user_id, 'link'):
            if row['id'] == exclude:
                continue
            used += sum(size for _, size in json.loads(row['record'])['files'])
        return used, self.quotas.get(user_id, ops_data.DEFAULT_LINK_QUOTA)

    async def _serve(self, app, port, tls=False):
        runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await runner.setup()
        site = web.TCPSite(runner, self.host, port, reuse_address=True,
                           shutdown_timeout=SHUTDOWN_GRACE,
                           ssl_context=self.tls_context() if tls else None)
        try:
            await site.start()
        except OSError as error:
            await runner.cleanup()
            raise CannotListen(self.host, port, error) from None
        self._runners.append(runner)
        return site._server.sockets[0].getsockname()[1]

    async def start(self):
        self.api_port = await self._serve(self.api.app, self.args.port, self.args.tls)
        # A module in --modules-dir stands in for the one beside this file.
        folders = ([self.args.modules_dir] if self.args.modules_dir else []) + [HERE]
        for name in OPTIONAL_MODULES:
            for folder in folders:
                path = os.path.join(folder, name + '.py')
                if os.path.exists(path):
                    spec = importlib.util.spec_from_file_location(name, path)
                    module = importlib.util.module_from_spec(spec)
                    spec.loader.exec_module(module)
                    self.modules[name] = await module.start(self)
                    break
        if self.args.control_port is not None:
            self.control_port = await self._serve(control.build(self), self.args.control_port)
        ready = {'api_port': self.api_port, 'control_port': self.control_port,
                 'host': self.host, 'scheme': 'https' if self.args.tls else 'http',
                 'pid': os.getpid()}
        for name, module in self.modules.items():
            ready.update(getattr(module, 'ready_fields', {}))
        print(READY_PREFIX + json.dumps(ready), flush=True)
        log.info('listening on %s:%d, control %s', self.host, self.api_port,
                 self.control_port if self.control_port is not None else 'off')

    async def stop(self):
        for module in self.modules.values():
            await module.stop()
        for runner in reversed(self._runners):
            await runner.cleanup()
        self.store.close()
        log.info('stopped')


def loopback(text):
    try:
        if not ipaddress.ip_address(text).is_loopback:
            raise ValueError
    except ValueError:
        raise argparse.ArgumentTypeError('the service listens on loopback only') from None
    return text


def hash_cost(text):
    try:
        value = int(text)
    except ValueError:
        value = None
    if value is None or not passwords.LEAST_COST <= value <= passwords.MOST_COST:
        raise argparse.ArgumentTypeError('a cost from %d to %d' % (passwords.LEAST_COST,
                                                                   passwords.MOST_COST))
    return value


def parse_args(argv):
    parser = argparse.ArgumentParser(description='The local Tolvane service.')
    parser.add_argument('--data-dir', required=True, help='folder of the SQLite state')
    parser.add_argument('--port', type=int, default=0, help='API port (0: chosen)')
    parser.add_argument('--notify-port', type=int, default=0,
                        help='notification channel port (0: chosen), kept across restarts')
    parser.add_argument('--control-port', type=int, default=None,
                        help='control port for tests (0: chosen; omitted: no control)')
    parser.add_argument('--host', type=loopback, default='127.0.0.1', help='loopback address')
    parser.add_argument('--keys-dir', default=os.environ.get(DEFAULT_KEYS_DIR_VARIABLE),
                        help='the build tree\'s service-keys folder (default $%s)'
                        % DEFAULT_KEYS_DIR_VARIABLE)
    parser.add_argument('--wire-names', default=None, help='the wire-names table')
    parser.add_argument('--tls', action='store_true',
                        help='serve the API over HTTPS with the build tree\'s service certificate')
    parser.add_argument('--log-file', default=None, help='log here instead of standard error')
    parser.add_argument('--modules-dir', default=None,
                        help='a further folder searched for the optional modules')
    parser.add_argument('--store-url', default=None,
                        help='bucket URL of the object store (http://127.0.0.1:PORT/BUCKET) '
                        'where links and stored transfers keep their files')
    parser.add_argument('--hash-cost', type=hash_cost, default=passwords.DEFAULT_COST,
                        help='log2 of the scrypt rounds of new password hashes (default %d; '
                        'test runs take a cheap one)' % passwords.DEFAULT_COST)
    args = parser.parse_args(argv)
    if not args.keys_dir:
        parser.error('--keys-dir (or %s) is required' % DEFAULT_KEYS_DIR_VARIABLE)
    return args


async def run(args):
    # The handlers come first: a test may stop the service right after the ready line.
    stopping = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stopping.set)
    passwords.cost = args.hash_cost
    service = Service(args)
    await service.start()
    await stopping.wait()
    await service.stop()


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    # The state holds password hashes and enciphered keys: readable by the user only.
    os.umask(0o077)
    handler = logging.FileHandler(args.log_file) if args.log_file else logging.StreamHandler()
    handler.setFormatter(logging.Formatter('%(asctime)s %(name)s %(levelname)s %(message)s'))
    logging.basicConfig(level=logging.INFO, handlers=[handler])
    logging.getLogger('aiohttp').setLevel(logging.WARNING)
    try:
        asyncio.run(run(args))
    except store.StoreBusy as error:
        log.error('%s', error)
        sys.exit(2)
    except CannotListen as error:
        sys.stderr.write('service: %s\n' % error)
        sys.exit(EXIT_CANNOT_LISTEN)


if __name__ == '__main__':
    main()
