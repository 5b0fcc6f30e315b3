"""The pieces an end-to-end case is made of: one run folder per case, the local
service and the object store as processes, engines as test-driver processes
(each with its own home, data and download folders), network namespaces, and
a watchdog that ends every process of a case when its time is up."""
import hashlib
import json
import os
import queue
import re
import secrets
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get('TOLVANE_SOURCE_DIR') or os.path.dirname(os.path.dirname(HERE))
BUILD_DIR = os.environ.get('TOLVANE_BUILD_DIR') or os.path.join(SOURCE_DIR, 'build')
DRIVER = os.environ.get('TOLVANE_DRIVER') or os.path.join(BUILD_DIR, 'testing', 'driver',
                                                          'tolvane-driver')
SERVICE_DIR = os.path.join(SOURCE_DIR, 'testing', 'service')
MODULES_DIR = os.path.join(HERE, 'service_modules')
PYTHON = '/usr/bin/python3'

sys.path.insert(0, SERVICE_DIR)
import passwords  # noqa: E402
import wire  # noqa: E402
from stretch import load_stretch, patience, until  # noqa: E402

WIRE = wire.WireNames(os.path.join(SOURCE_DIR, 'server', 'wire_names.json'))
K = WIRE.key

START_TIMEOUT = 30
# A driver's quit and its exit after it (its engine ends its transfers first).
QUIT_TIMEOUT = 20
# Ports of a service that keeps them across a restart come from here up to the
# start of the kernel's ephemeral range, where no outgoing connection and no
# listener asking for port 0 can take one while the service is stopped.
STABLE_PORT_LOW = 20000
STABLE_PORT_PROBES = 200
# Draws of a first start's ports, and what the service's error says when one of
# them was taken between the probe and its bind: its own words for the ports of
# its API, the system's for a module's listener.
PORT_DRAWS = 3
PORT_TAKEN = ('it is in use by another program', 'address already in use')
# The service's password hashes under a cheap cost (log2 of the scrypt
# rounds): a busy machine still answers a password change within the client's
# limits.
HASH_COST = 10
# A whole case's or row's limit stretches at most this much, so that CTest's
# own limit (set to match in the CMake files) stays the outer one.
RUN_STRETCH_MOST = 2.0
# Reply statuses of success: 0 is what the driver's protocol promises; the driver
# as built answers the facade's own success code, 1, which no failure ever uses.
SUCCESS = (0, 1)
# Seconds a driver gets to answer a command beyond the command's own limit.
REPLY_SLACK = 15
# What a failed case keeps of its folder: the logs, not the trees it moved.
LOG_SUFFIXES = ('.log', '.stderr', '.stdout', '.out', '.json')
# The logs a process's standard error goes to, where a sanitizer writes its report.
STDERR_SUFFIXES = ('.stderr', '.out')
# The line every sanitizer report of a process begins with or ends with.
SANITIZER_REPORT = re.compile(
    r'^(?:==\d+==ERROR: |SUMMARY: )(?:Address|Leak|UndefinedBehavior|Thread)Sanitizer.*$',
    re.MULTILINE)


def failed_root():
    """Where failed cases keep their logs (each case's replaced by its next failure)."""
    return os.path.join(BUILD_DIR, 'testing', 'e2e', 'failed')


class Skip(Exception):
    """The case cannot run here; the text says why."""


class Failure(AssertionError):
    """The case ran and found a fault."""


def keys_dir():
    folder = os.environ.get('TOLVANE_SERVICE_KEYS_DIR') or os.path.join(BUILD_DIR, 'service-keys')
    if not os.path.exists(os.path.join(folder, 'authority.pem')):
        raise Skip('no service keys in %s (configure the build tree first)' % folder)
    return folder


class Run:
    """One case's folder, processes, namespaces and mounts; `close` undoes all of it.

    A watchdog kills every process of the case when the deadline passes, so a hung
    engine makes the waits fail instead of hanging the table."""

    def __init__(self, name, limit):
        self.name = name
        self.root = tempfile.mkdtemp(prefix='tolvane-e2e-%s-' % name)
        limit = int(limit * min(RUN_STRETCH_MOST, load_stretch()))
        self.limit = limit
        self.deadline = time.monotonic() + limit
        self.processes = []
        self.undo = []  # callables, run last first
        self.secrets = set()
        self.expired = False
        self.notes = []
        self._lock = threading.Lock()
        self._timer = threading.Timer(limit, self._expire)
        self._timer.daemon = True
        self._timer.start()

    def path(self, *parts):
        p = os.path.join(self.root, *parts)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        return p

    def folder(self, *parts):
        p = os.path.join(self.root, *parts)
        os.makedirs(p, exist_ok=True)
        return p

    def left(self):
        """Seconds until the deadline."""
        return max(0.0, self.deadline - time.monotonic())

    def check_time(self):
        if self.expired or self.left() <= 0:
            raise Failure('the case ran past its %d s limit' % self.limit)

    def spawn(self, argv, env=None, stdout=None, stdin=None, log=None, netns=None, cwd=None):
        """Starts a process in its own process group (in the folder `cwd`, by
        default this one); it is killed at the end of the case."""
        if netns:
            argv = ['ip', 'netns', 'exec', netns] + list(argv)
        err = open(log, 'ab') if log else subprocess.DEVNULL
        try:
            process = subprocess.Popen(argv, env=env, stdin=stdin, stdout=stdout, stderr=err,
                                       start_new_session=True, cwd=cwd)
        finally:
            if log:
                err.close()
        with self._lock:
            self.processes.append(process)
        if self.expired:
            self.kill(process)
        return process

    @staticmethod
    def kill(process, sig=signal.SIGKILL):
        if process.poll() is None:
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass

    def _expire(self):
        self.expired = True
        with self._lock:
            processes = list(self.processes)
        for process in processes:
            self.kill(process)

    def close(self, keep=False, failed=False):
        """Ends the case's processes and undoes its set-up; the folder goes unless
        `keep`, and a `failed` case's logs are copied under failed_root() first."""
        self._timer.cancel()
        with self._lock:
            processes = list(self.processes)
        for process in processes:
            self.kill(process)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        for undo in reversed(self.undo):
            try:
                undo()
            except Exception as error:  # noqa: BLE001 - every undo is tried
                self.notes.append('clean-up: %s' % error)
        if failed and not keep:
            target = os.path.join(failed_root(), self.name)
            shutil.rmtree(target, ignore_errors=True)
            self.copy_logs(target)
            self.notes.append('logs kept in %s' % target)
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def sanitizer_reports(self):
        """'log: line' for each process log of the case that holds a sanitizer's report.

        A report ends its process, yet a process the case no longer asks anything
        (a client that quits, a driver at its end) would let it pass unseen."""
        reports = []
        for top, _, files in os.walk(self.root):
            for name in sorted(files):
                if not name.endswith(STDERR_SUFFIXES):
                    continue
                path = os.path.join(top, name)
                try:
                    with open(path, encoding='utf-8', errors='replace') as f:
                        found = SANITIZER_REPORT.search(f.read())
                except OSError:
                    continue
                if found:
                    reports.append('%s: %s' % (os.path.relpath(path, self.root), found.group(0)))
        return reports

    def copy_logs(self, target):
        """Copies the case's logs to `target`, in the folders they lie in."""
        for top, _, files in os.walk(self.root):
            for name in files:
                if not name.endswith(LOG_SUFFIXES):
                    continue
                source = os.path.join(top, name)
                copy = os.path.join(target, os.path.relpath(source, self.root))
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                try:
                    shutil.copyfile(source, copy)
                except OSError as error:
                    self.notes.append('log not kept: %s' % error)


def http_json(method, url, body=None, timeout=20, headers=None):
    """(status, JSON or text answer, headers) of one plain HTTP request."""
    data = (json.dumps(body) + '\n').encode() if body is not None else None
    request = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            status, text, heads = answer.status, answer.read().decode('utf-8', 'replace'), \
                answer.headers
    except urllib.error.HTTPError as error:
        status, text, heads = error.code, error.read().decode('utf-8', 'replace'), error.headers
    try:
        return status, json.loads(text), heads
    except ValueError:
        return status, text, heads


class Service:
    """The local service with its notification channel and relay, on ports that stay the
    same across a restart (the engines keep the addresses they were given)."""

    def __init__(self, run, extra_args=()):
        self.run = run
        self.data_dir = run.folder('service', 'data')
        self.log = run.path('service', 'service.log')
        self.errors = run.path('service', 'service.stderr')
        self.keys = keys_dir()
        self.extra_args = list(extra_args)
        self.extra_env = {}
        self.after_start = []  # callables run after every start (in-memory settings)
        self.process = None
        self.ready = None

    def start(self):
        env = dict(os.environ)
        env.update(self.extra_env)
        # A first start's ports were free when probed; another row's service
        # may take one before this one binds it: new ones are drawn then.
        for draw in range(PORT_DRAWS):
            if self.ready:
                port = self.ready['api_port']
                notify_port = self.ready.get('notify_port', 0)
                relay_port = self.ready.get('relay_port', 0)
            else:
                port, notify_port, relay_port = stable_ports(3)
            env['TOLVANE_E2E_NOTIFY_PORT'] = str(notify_port)
            env['TOLVANE_E2E_RELAY_PORT'] = str(relay_port)
            argv = [PYTHON, os.path.join(SERVICE_DIR, 'service.py'), '--data-dir',
                    self.data_dir, '--keys-dir', self.keys, '--port', str(port),
                    '--control-port', '0', '--log-file', self.log, '--modules-dir', MODULES_DIR,
                    '--hash-cost', str(HASH_COST)] + self.extra_args
            self.process = self.run.spawn(argv, env=env, stdout=subprocess.PIPE,
                                          log=self.errors)
            line = read_line(self.process.stdout, patience(START_TIMEOUT))
            if line.startswith('service-ready '):
                break
            taken = any(words in tail(self.errors) for words in PORT_TAKEN)
            if self.ready or not taken or draw + 1 == PORT_DRAWS:
                raise Failure('the service did not start: %r (log: %s; standard error: %s)'
                              % (line, tail(self.log), tail(self.errors)))
            self.process.wait(timeout=patience(START_TIMEOUT))
        ready = json.loads(line[len('service-ready '):])
        if self.ready and ready['api_port'] != self.ready['api_port']:
            raise Failure('the restarted service moved its port')
        self.ready = ready
        for hook in self.after_start:
            hook(self)
        return self

    def stop(self):
        if self.process is None:
            return None
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=START_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.run.kill(self.process)
            status = 'hung'
        self.process.stdout.close()
        self.process = None
        return status

    def restart(self, pause=0.0):
        status = self.stop()
        if status != 0:
            raise Failure('the service ended with %r on SIGTERM' % status)
        time.sleep(pause)
        return self.start()

    @property
    def ports(self):
        return [p for p in (self.ready.get('api_port'), self.ready.get('notify_port'),
                            self.ready.get('relay_port')) if p]

    @property
    def api(self):
        return 'http://127.0.0.1:%d' % self.ready['api_port']

    def control(self, method, path, body=None):
        status, answer, _ = http_json(method, 'http://127.0.0.1:%d%s' % (
            self.ready['control_port'], path), body)
        if status >= 300:
            raise Failure('control %s %s: %s %s' % (method, path, status, answer))
        return answer

    def create_account(self, login, password, name):
        """Opens an account as the sign-up form would; returns its user id."""
        status, answer, _ = http_json('POST', self.api + WIRE.build_path('account_path'), {
            K('login'): login, K('name'): name,
            K('password_hash'): passwords.hash_credentials(WIRE, login.lower(), password),
            K('password_hash_2'): passwords.hash_password(WIRE, password),
            K('signup_text'): WIRE.text('signup_text')})
        if status != 200 or not answer.get(K('succeeded')):
            raise Failure('cannot open the account %s: %s %s' % (login, status, answer))
        self.run.secrets.update({password, passwords.hash_credentials(WIRE, login.lower(), password),
                                 passwords.hash_password(WIRE, password)})
        return answer[K('result_text')]

    def transaction(self, server_id):
        """The service's row of a transaction (status, kind, deleted), or None."""
        db = sqlite3.connect('file:%s?mode=ro' % os.path.join(self.data_dir, 'service.sqlite3'),
                             uri=True, timeout=10)
        try:
            db.row_factory = sqlite3.Row
            row = db.execute('SELECT id, kind, status, deleted, record FROM transactions '
                             'WHERE id = ?', (server_id,)).fetchone()
            return dict(row) if row else None
        finally:
            db.close()


class ObjectStore:
    """s3rver (npm, testing/node_modules) over a folder of the case, behind the project's
    fault proxy (which keeps the part listing s3rver lacks), on loopback ports."""

    SCRIPT = os.path.join(SOURCE_DIR, 'testing', 'node_modules', 's3rver', 'bin', 's3rver.js')
    PROXY = os.path.join(SOURCE_DIR, 'testing', 'objectstore', 'fault_proxy.py')
    # s3rver's built-in key pair, which the service hands out in its grants.
    SECRET = 'S3RVER:S3RVER'

    def __init__(self, run, bucket='tolvane-e2e', plan=''):
        if not os.path.exists(self.SCRIPT):
            raise Skip('s3rver is not installed (npm ci in testing/)')
        self.run = run
        self.bucket = bucket
        self.plan = plan  # the fault proxy's steps, one per request (fault_proxy.py)
        self.folder = run.folder('objectstore', 'data')
        self.port = None

    def start(self):
        store = self.run.spawn(
            ['node', self.SCRIPT, '-d', self.folder, '-a', '127.0.0.1', '-p', '0', '--silent',
             '--configure-bucket', self.bucket], stdout=subprocess.PIPE,
            log=self.run.path('objectstore', 's3rver.log'))
        upstream = listening_port(store, 's3rver')
        proxy = self.run.spawn([PYTHON, self.PROXY, str(upstream), self.plan],
                               stdout=subprocess.PIPE,
                               log=self.run.path('objectstore', 'proxy.log'))
        self.port = listening_port(proxy, 'the object-store proxy')
        self.run.secrets.add(self.SECRET)
        return self

    @property
    def bucket_url(self):
        return 'http://127.0.0.1:%d/%s' % (self.port, self.bucket)


def listening_port(process, what):
    """The port of a child's "listening on [HOST:]PORT" line."""
    end = until(START_TIMEOUT)
    while time.monotonic() < end:
        line = read_line(process.stdout, max(0.1, end - time.monotonic()))
        if not line:
            break
        if 'listening on ' in line:
            text = line.split('listening on ', 1)[1].strip()
            return int(text.rsplit(':', 1)[-1].split()[0].strip('/'))
    raise Failure('%s did not start' % what)


def ephemeral_low():
    try:
        with open('/proc/sys/net/ipv4/ip_local_port_range') as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def stable_ports(count):
    """`count` free ports below the ephemeral range (port 0 for each where that range
    leaves no room), for a service restarted on the same ports."""
    import random
    import socket
    low = ephemeral_low()
    if low - STABLE_PORT_LOW < 1000:
        return [0] * count
    ports = []
    for _ in range(STABLE_PORT_PROBES):
        if len(ports) == count:
            break
        port = random.randrange(STABLE_PORT_LOW, low)
        if port in ports:
            continue
        with socket.socket() as s:
            try:
                s.bind(('127.0.0.1', port))
            except OSError:
                continue
        ports.append(port)
    if len(ports) < count:
        raise Failure('no %d free ports between %d and %d' % (count, STABLE_PORT_LOW, low))
    return ports


def wait_port(port, timeout):
    import socket
    timeout = patience(timeout)
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with socket.create_connection(('127.0.0.1', port), timeout=1):
                return
        except OSError:
            time.sleep(0.1)
    raise Failure('nothing listens on port %d after %d s' % (port, timeout))


def read_line(stream, timeout):
    """One line from a pipe, or '' when none comes within `timeout` seconds."""
    result = queue.Queue()
    threading.Thread(target=lambda: result.put(stream.readline()), daemon=True).start()
    try:
        line = result.get(timeout=timeout)
    except queue.Empty:
        return ''
    return line.decode('utf-8', 'replace') if isinstance(line, bytes) else line


def tail(path, lines=20):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return ''.join(f.readlines()[-lines:])
    except OSError:
        return '(no log)'


def new_login(label):
    return '%s-%s@example.com' % (label, secrets.token_hex(4))


class Account:
    """An account opened on the service; `login` opens it under an address given
    before (one a send already went to)."""

    def __init__(self, service, label, login=None):
        self.login = login or new_login(label)
        self.password = 'pw-' + secrets.token_urlsafe(12)
        self.name = label.capitalize()
        self.user_id = service.create_account(self.login, self.password, self.name)


class Engine:
    """One engine in its own test-driver process, with its own folders:

        <run>/<name>/home      HOME (and the XDG folders below it)
        <run>/<name>/data      the engine's data folder
        <run>/<name>/download  the download folder
        <run>/<name>/tmp       TMPDIR
        <run>/<name>/logs      the engine's log, the driver's stderr and its stdout transcript

    A restart starts a new driver on the same folders."""

    def __init__(self, run, service, name, netns=None, download=None, env=None):
        if not os.path.exists(DRIVER):
            raise Skip('driver not built (%s)' % os.path.relpath(DRIVER, SOURCE_DIR))
        self.run = run
        self.service = service
        self.name = name
        self.netns = netns
        self.base = run.folder(name)
        self.home = run.folder(name, 'home')
        self.data = run.folder(name, 'data')
        self.download = download or run.folder(name, 'download')
        self.tmp = run.folder(name, 'tmp')
        self.logs = run.folder(name, 'logs')
        self.extra_env = dict(env or {})
        self.process = None
        self.events = []
        self.starts = 0
        self._replies = None
        self._lock = threading.Condition()

    def environment(self):
        env = {
            'PATH': '/usr/bin:/bin', 'LANG': 'C.UTF-8', 'HOME': self.home, 'TMPDIR': self.tmp,
            'XDG_DATA_HOME': os.path.join(self.home, '.local', 'share'),
            'XDG_CONFIG_HOME': os.path.join(self.home, '.config'),
            'TOLVANE_HOME_DIRECTORY': os.path.join(self.home, 'tolvane'),
            'TOLVANE_DATA_DIRECTORY': self.data,
            'TOLVANE_DOWNLOAD_DIR': self.download,
            'TOLVANE_API_SCHEME': 'http', 'TOLVANE_API_HOST': '127.0.0.1',
            'TOLVANE_API_PORT': str(self.service.ready['api_port']),
            'TOLVANE_NOTIFICATIONS': '1',
            'TOLVANE_NOTIFICATION_HOST': '127.0.0.1',
            'TOLVANE_NOTIFICATION_PORT': str(self.service.ready.get('notify_port', 0)),
            'TOLVANE_ENGINE_LOG': os.path.join(self.logs, 'engine.log'),
            # Every component at level 2: the logs the secret check reads say much.
            'VIMO_LOG_LEVEL': os.environ.get('TOLVANE_E2E_LOG_LEVEL', '*:trace'),
            'VIMO_LOG_COLOR': '0',
        }
        env.update(self.extra_env)
        return env

    def start(self):
        self.starts += 1
        self._replies = queue.Queue()
        self.process = self.run.spawn([DRIVER], env=self.environment(), stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, netns=self.netns,
                                      log=os.path.join(self.logs, 'driver.stderr'))
        threading.Thread(target=self._read, args=(self.process, self._replies),
                         daemon=True).start()
        return self

    def _read(self, process, replies):
        transcript = open(os.path.join(self.logs, 'driver.stdout'), 'a', encoding='utf-8')
        try:
            for raw in process.stdout:
                line = raw.decode('utf-8', 'replace')
                transcript.write(line)
                transcript.flush()
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if 'reply' in record:
                    replies.put(record)
                elif 'event' in record:
                    with self._lock:
                        self.events.append(record)
                        self._lock.notify_all()
        finally:
            transcript.close()
            replies.put(None)

    def command(self, op, limit=30, **fields):
        """Sends one command and returns its reply; fails when the driver ends or is silent."""
        self.run.check_time()
        if self.process is None or self.process.poll() is not None:
            raise Failure('%s: the driver is not running (exit %s)' % (
                self.name, self.process.poll() if self.process else None))
        line = json.dumps(dict(op=op, **fields)) + '\n'
        try:
            self.process.stdin.write(line.encode())
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Failure('%s: the driver closed its input (%s)' % (self.name, op)) from None
        limit = min(patience(limit) + REPLY_SLACK, self.run.left() + 1)
        try:
            reply = self._replies.get(timeout=limit)
        except queue.Empty:
            raise Failure('%s: no reply to %s within %d s' % (self.name, op, limit)) from None
        if reply is None:
            self.run.check_time()
            raise Failure('%s: the driver ended during %s (exit %s); stderr: %s' % (
                self.name, op, self.process.wait(), tail(os.path.join(self.logs,
                                                                      'driver.stderr'))))
        return reply

    def burst(self, op, many, limit=60):
        """Sends one command `op` for each dict of fields in `many` at once, each
        line written without waiting for the one before to be answered, as a
        flood of requests comes; their replies in order, every one a success,
        within `limit` seconds for all."""
        self.run.check_time()
        if self.process is None or self.process.poll() is not None:
            raise Failure('%s: the driver is not running' % self.name)
        count = len(many)
        lines = ''.join(json.dumps(dict(op=op, **fields)) + '\n' for fields in many)
        try:
            self.process.stdin.write(lines.encode())
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Failure('%s: the driver closed its input (%s)' % (self.name, op)) from None
        end = time.monotonic() + min(patience(limit) + REPLY_SLACK, self.run.left() + 1)
        replies = []
        while len(replies) < count:
            try:
                reply = self._replies.get(timeout=max(0.1, end - time.monotonic()))
            except queue.Empty:
                raise Failure('%s: %d of %d %s answered within %d s' % (
                    self.name, len(replies), count, op, limit)) from None
            if reply is None:
                raise Failure('%s: the driver ended during a burst of %s (exit %s)' % (
                    self.name, op, self.process.wait()))
            if reply.get('status') not in SUCCESS:
                raise Failure('%s: %s answered %s' % (self.name, op, reply))
            replies.append(reply)
        return replies

    def ok(self, op, limit=30, **fields):
        reply = self.command(op, limit, **fields)
        if reply.get('status') not in SUCCESS:
            raise Failure('%s: %s answered %s' % (self.name, op, reply))
        return reply

    def login(self, account):
        self.account = account
        return self.ok('login', 60, login=account.login, password=account.password)

    def list(self):
        return self.ok('list')['transactions']

    def record(self, local_id):
        for transaction in self.list():
            if transaction.get('id') == local_id:
                return transaction
        return None

    def wait(self, local_id, state, timeout=60):
        """The record once transaction `local_id` (None: the first incoming one) is in `state`."""
        timeout = min(int(patience(timeout)), max(1, int(self.run.left()) - 5))
        reply = self.command('wait', timeout, id=local_id, state=state, timeout=timeout)
        if reply.get('status') not in SUCCESS:
            now = self.record(local_id) if local_id is not None else None
            raise Failure('%s: transaction %s did not reach %s within %d s (now %s)' % (
                self.name, local_id, state, timeout, now))
        return reply

    def wait_progress(self, local_id, fraction, timeout=60):
        """Polls until the transaction's progress passes `fraction`; its record."""
        timeout = patience(timeout)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            record = self.record(local_id)
            if record and float(record.get('progress') or 0) >= fraction:
                return record
            if record and record.get('state') == 'finished':
                raise Skip('the transfer finished before it could be interrupted')
            if record and record.get('state') in FINAL_STATES:
                raise Failure('%s: transaction %s ended %s before the event (%s)' % (
                    self.name, local_id, record.get('state'), record))
            time.sleep(0.1)
        raise Failure('%s: transaction %s stayed below %.0f%% for %d s' % (
            self.name, local_id, fraction * 100, timeout))

    def quit(self):
        if self.process and self.process.poll() is None:
            try:
                self.command('quit', QUIT_TIMEOUT)
            except Failure:
                pass
            try:
                self.process.wait(timeout=patience(QUIT_TIMEOUT))
            except subprocess.TimeoutExpired:
                self.run.kill(self.process)
                raise Failure('%s: the driver did not exit after quit' % self.name)
            if self.process.returncode != 0:
                raise Failure('%s: the driver exited %s after quit' % (self.name,
                                                                         self.process.returncode))

    def kill9(self):
        self.run.kill(self.process)
        self.process.wait(timeout=10)

    def restart(self):
        """A new driver on the same folders, signed in again as the same account."""
        self.start()
        self.login(self.account)

    def device(self):
        return self.ok('device')['device']


FINAL_STATES = ('finished', 'failed', 'canceled', 'rejected')


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest()
