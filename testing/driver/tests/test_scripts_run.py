"""scripts/run as a person uses it: its own set of processes (the service with
its channel and relay, the object store behind the fault proxy, the virtual
display), a link made through the test driver and downloaded from its address
with curl (also from the owner's address, with the link suffix), a client
that crashes while the rest runs on, the display's keyring kept from one run
to the next, and Ctrl-C stopping every process it started, in order and
without a traceback, also when the output goes through a pipe."""
import html.parser
import os
import queue
import random
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from driver_process import DRIVER, Driver, driver_environment  # noqa: E402
from stretch import patience, until  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, '..', '..', '..'))
RUN = os.path.join(SOURCE, 'scripts', 'run')
BUILD = os.environ.get('TOLVANE_BUILD_DIR')
S3RVER = os.path.join(SOURCE, 'testing', 'node_modules', 's3rver', 'bin', 's3rver.js')
START_TIMEOUT = 90
STOP_TIMEOUT = 30


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def free_api_port():
    """A free port whose next one is free too (the service's notification
    channel takes --port + 1); the next call of free_port may still give that
    next one, so other ports come from other_port."""
    while True:
        port = free_port()
        if port >= 65535:
            continue
        with socket.socket() as s:
            try:
                s.bind(('127.0.0.1', port + 1))
            except OSError:
                continue
        return port


def other_port(api):
    """A free port other than the channel's beside `api`."""
    while True:
        port = free_port()
        if port != api + 1:
            return port


def descendants(pid):
    """Every process below `pid`, from /proc."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def sessions_below(pid):
    """Every process in a session that a process below `pid` leads: what they
    started, also what was handed to init since (a display's helpers)."""
    below = descendants(pid)
    leaders = set(below)
    found = set(below)
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) in leaders:
            found.add(int(entry))
    return sorted(found)


def command_of(pid):
    """The program a process runs, or '' once it is gone."""
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            return f.read().split(b'\0')[0].decode()
    except OSError:
        return ''


def free_display():
    """A display number no X server uses (nor has left its lock behind)."""
    while True:
        number = random.randrange(200, 2000)
        if not (os.path.exists('/tmp/.X11-unix/X%d' % number) or
                os.path.exists('/tmp/.X%d-lock' % number)):
            return number


def alive(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


class Links(html.parser.HTMLParser):
    """The targets of a page's anchors."""

    def __init__(self):
        super().__init__()
        self.targets = []

    def handle_starttag(self, tag, attrs):
        if tag == 'a':
            self.targets += [value for name, value in attrs if name == 'href']


def curl(*arguments):
    return subprocess.run(['curl', '-sS', '--max-time', '60'] + list(arguments),
                          capture_output=True, timeout=90)


@unittest.skipUnless(DRIVER and os.path.exists(DRIVER), 'TOLVANE_DRIVER names no driver')
@unittest.skipUnless(BUILD and os.path.exists(os.path.join(BUILD, 'CMakeCache.txt')),
                     'TOLVANE_BUILD_DIR names no build tree')
class ScriptsRun(unittest.TestCase):

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, BUILD_DIR=BUILD,
                        TOLVANE_SERVICE_DATA_DIR=os.path.join(self.scratch.name, 'state'))

    def tearDown(self):
        self.scratch.cleanup()

    def run_script(self, *arguments):
        return subprocess.run([RUN] + list(arguments), capture_output=True, text=True,
                              env=self.env, timeout=60)

    def start(self, *arguments, through=None):
        """scripts/run in a session of its own, as in a terminal (Ctrl-C goes
        to its group), once it says that it runs; (process, its output so
        far: a list that a reader thread goes on filling). With `through`, its
        output goes through that shell command, as in `scripts/run | tee log`,
        and the process is the shell that runs both."""
        command = [RUN, '--no-build'] + list(arguments)
        if through:
            command = ['bash', '-c', '"$@" | ' + through, 'run'] + command
        run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, env=self.env, start_new_session=True)
        self.addCleanup(self.kill, run)
        output, lines = [], queue.Queue()

        def read():
            for line in run.stdout:
                lines.put(line)
            lines.put(None)
        run.reader = threading.Thread(target=read, daemon=True)
        run.reader.start()
        run.lines = lines
        self.read_until(run, output, 'Ctrl-C stops everything', START_TIMEOUT)
        return run, output

    def read_until(self, run, output, text, seconds):
        """Reads scripts/run's output into `output` until a line holds `text`;
        that line. A failed test when the output ends or the time passes."""
        end = until(seconds)
        while time.monotonic() < end:
            try:
                line = run.lines.get(timeout=max(0.1, end - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            output.append(line)
            if text in line:
                return line
        self.fail('no line with %r in:\n%s' % (text, ''.join(output)))

    def running_below(self, run, programs, seconds=30):
        """Every process scripts/run started, once each of `programs` runs
        among them (a program started last may still be on its way)."""
        end = until(seconds)
        while True:
            started = sessions_below(run.pid)
            commands = [command_of(pid) for pid in started]
            missing = [p for p in programs if not any(c.endswith(p) for c in commands)]
            if not missing:
                return started
            if time.monotonic() > end:
                self.fail('%s not running: %s' % (missing, commands))
            time.sleep(0.1)

    @staticmethod
    def kill(run):
        """What is left of a run, also what it started in sessions of their own."""
        if run.poll() is None:
            left = sessions_below(run.pid)
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
            ScriptsRun.end_all(left)
        run.reader.join(timeout=10)
        run.stdout.close()

    @staticmethod
    def end_all(pids):
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def ctrl_c(self, run, output, started, status=0):
        """Ctrl-C; the output. Every process that scripts/run started is gone,
        without a traceback; scripts/run (or the shell it runs in) ends with
        `status` (None: any)."""
        os.killpg(run.pid, signal.SIGINT)
        run.wait(timeout=patience(STOP_TIMEOUT))
        run.reader.join(timeout=patience(STOP_TIMEOUT))
        while True:
            line = run.lines.get_nowait() if not run.lines.empty() else None
            if line is None:
                break
            output.append(line)
        text = ''.join(output)
        if status is not None:
            self.assertEqual(run.returncode, status, text)
        # What a stopped process started may take a moment to go with it.
        end = until(10)
        while any(alive(pid) for pid in started) and time.monotonic() < end:
            time.sleep(0.1)
        left = [pid for pid in started if alive(pid)]
        self.end_all(left)
        self.assertEqual(left, [], text)
        self.assertNotIn('Traceback', text)
        logs = os.path.join(self.env['TOLVANE_SERVICE_DATA_DIR'], 'logs')
        for name in os.listdir(logs):
            with open(os.path.join(logs, name), errors='replace') as f:
                self.assertNotIn('Traceback', f.read(), name)
        return text

    @unittest.skipUnless(os.path.exists(S3RVER), 's3rver is not installed (npm ci in testing/)')
    def test_a_link_downloads_from_its_address_and_ctrl_c_stops_everything(self):
        api = free_api_port()
        store = other_port(api)
        run, output = self.start('--no-client', '--port', str(api), '--store-port', str(store))
        started = sessions_below(run.pid)
        self.assertGreaterEqual(len(started), 3, 'the store, its proxy and the service')
        home = os.path.join(self.scratch.name, 'ada')
        os.makedirs(home)
        shared = os.path.join(self.scratch.name, 'notes from ada.bin')
        with open(shared, 'wb') as f:
            f.write(os.urandom(3 << 20) + b'\x00\xff')
        ada = Driver(driver_environment(home, api))
        ada.ok(op='register', name='Ada', login='ada@example.com', password='ada password')
        lid = ada.ok(op='link', files=[shared], message='for everyone')['id']
        link = ada.ok(op='wait', id=lid, state='finished', timeout=60)['transaction']
        address = link['address']
        self.assertEqual(address, link['share_address'])
        self.assertTrue(address.startswith('http://127.0.0.1:%d/' % api), link)
        self.assertEqual(link['message'], 'for everyone')

        page = curl('-f', address)
        self.assertEqual(page.returncode, 0, page.stderr)
        text = page.stdout.decode('utf-8')
        self.assertIn('notes from ada.bin', text)
        parser = Links()
        parser.feed(text)
        self.assertEqual(len(parser.targets), 1, text)
        download = os.path.join(self.scratch.name, 'download')
        os.makedirs(download)
        got = curl('-f', '-OJ', '--output-dir', download,
                   'http://127.0.0.1:%d%s' % (api, parser.targets[0]))
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(os.listdir(download), ['notes from ada.bin'])
        with open(shared, 'rb') as a, open(os.path.join(download, 'notes from ada.bin'),
                                           'rb') as b:
            self.assertTrue(a.read() == b.read(), 'the download differs from the file')
        # Only the link's own object: another key is no link at all.
        self.assertEqual(curl('-o', '/dev/null', '-w', '%{http_code}',
                              address + 'x/file').stdout, b'404')
        # The address Ada's own client opens, with her link suffix and
        # address, is the owner's page, and downloads the same file.
        own = ada.ok(op='link_suffix')
        owned = address + '?' + urllib.parse.urlencode({own['keys']['suffix']: own['suffix'],
                                                        own['keys']['owner']: 'ada@example.com'})
        page = curl('-f', owned)
        self.assertEqual(page.returncode, 0, page.stderr)
        self.assertIn('You shared these files', page.stdout.decode('utf-8'))
        parser = Links()
        parser.feed(page.stdout.decode('utf-8'))
        again = curl('-f', urllib.parse.urljoin(owned, parser.targets[0]))
        self.assertEqual(again.returncode, 0, again.stderr)
        with open(shared, 'rb') as a:
            self.assertTrue(a.read() == again.stdout, 'the download differs from the file')
        self.assertEqual(ada.close()[1], 0)
        text = self.ctrl_c(run, output, started)
        self.assertLess(text.index('stopping service'), text.index('stopping store-proxy'))
        self.assertLess(text.index('stopping store-proxy'), text.index('stopping objectstore'))

    @unittest.skipUnless(os.path.exists(S3RVER), 's3rver is not installed (npm ci in testing/)')
    def test_ctrl_c_stops_everything_also_when_the_output_goes_through_a_pipe(self):
        api = free_api_port()
        log = os.path.join(self.scratch.name, 'run.log')
        run, output = self.start('--no-client', '--port', str(api), '--store-port',
                                 str(other_port(api)), through='tee ' + shlex.quote(log))
        started = sessions_below(run.pid)
        self.assertGreaterEqual(len(started), 5, 'tee, scripts/run and what it started')
        # The same Ctrl-C ends tee: what scripts/run says then goes nowhere.
        self.ctrl_c(run, output, started, status=None)

    def desktop(self):
        """The client's engine, settings and runtime folder (where one client
        per user runs) live in the test's folder."""
        self.env['HOME'] = os.path.join(self.scratch.name, 'home')
        os.makedirs(self.env['HOME'], exist_ok=True)
        for name in ('DISPLAY', 'WAYLAND_DISPLAY', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME',
                     'DBUS_SESSION_BUS_ADDRESS'):
            self.env.pop(name, None)
        self.env['XDG_RUNTIME_DIR'] = os.path.join(self.scratch.name, 'runtime')
        os.makedirs(self.env['XDG_RUNTIME_DIR'], mode=0o700, exist_ok=True)

    def display_environment(self):
        """The virtual display's variables, as scripts/run hands them to the client."""
        found = {}
        with open(os.path.join(self.env['TOLVANE_SERVICE_DATA_DIR'], 'display.env')) as f:
            for line in f:
                name, _, value = line.strip()[len('export '):].partition('=')
                found[name] = value
        return found

    @staticmethod
    def secret_tool(display, *arguments, secret=None):
        """secret-tool on the virtual display's session bus (its keyring)."""
        env = dict(os.environ, **display)
        done = subprocess.run(['secret-tool'] + list(arguments), input=secret, env=env,
                              capture_output=True, text=True, timeout=patience(30))
        return done.returncode, done.stdout

    @unittest.skipUnless(os.path.exists(S3RVER) and shutil.which('Xvfb') and
                         shutil.which('secret-tool') and
                         os.path.exists(os.path.join(BUILD or '', 'vorn-gui-qt', 'Tolvane')),
                         'no s3rver, Xvfb, secret-tool or desktop client')
    def test_the_display_asked_for_keeps_its_keyring_and_outlives_the_client(self):
        self.desktop()
        number = free_display()
        api = free_api_port()
        ports = ['--port', str(api), '--store-port', str(other_port(api))]
        run, output = self.start('--display', str(number), *ports)
        text = ''.join(output)
        # Its words whole: every line of the display's sentence.
        self.assertIn('virtual-display: an X server runs on :%d with openbox, xcompmgr, trayer\n'
                      '  and an unlocked keyring (kept in ' % number, text)
        self.assertIn('  Look at it:', text)
        display = self.display_environment()
        self.assertEqual(display['DISPLAY'], ':%d' % number)
        secret = os.urandom(12).hex()
        self.assertEqual(self.secret_tool(display, 'store', '--label=kept', 'test', 'kept',
                                          secret=secret)[0], 0)

        # The client crashes: scripts/run says so, and everything else runs on.
        lasting = ('Xvfb', 'gnome-keyring-daemon', 'node', 'python3')
        started = self.running_below(run, lasting + ('Tolvane',))
        clients = [pid for pid in started if command_of(pid).endswith('/Tolvane')]
        self.assertEqual(len(clients), 1, [command_of(pid) for pid in started])
        others = [pid for pid in started if command_of(pid).endswith(lasting)]
        os.kill(clients[0], signal.SIGKILL)
        said = self.read_until(run, output, 'the client ended', 60)
        self.assertIn('killed by signal KILL', said)
        self.assertIn('the service, the store and the display keep running', said)
        self.read_until(run, output, 'start it again', 10)
        self.assertEqual([command_of(pid) for pid in others if not alive(pid)], [])
        self.assertEqual(curl('-o', '/dev/null', '-w', '%{http_code}',
                              'http://127.0.0.1:%d/l/none' % api).stdout, b'404')
        self.ctrl_c(run, output, started)

        # The next run, on a display of its own choice, unlocks the same keyring.
        run, output = self.start('--virtual-display', *ports)
        started = sessions_below(run.pid)
        display = self.display_environment()
        self.assertEqual(self.secret_tool(display, 'lookup', 'test', 'kept'), (0, secret))
        self.ctrl_c(run, output, started)

    @unittest.skipUnless(os.path.exists(S3RVER) and shutil.which('Xvfb') and
                         os.path.exists(os.path.join(BUILD or '', 'vorn-gui-qt', 'Tolvane')),
                         'no s3rver, Xvfb or desktop client')
    def test_with_the_client_on_a_virtual_display_ctrl_c_stops_everything(self):
        self.desktop()
        api = free_api_port()
        run, output = self.start('--virtual-display', '--port', str(api),
                                 '--store-port', str(other_port(api)))
        self.assertIn('Look at it:', ''.join(output))
        started = self.running_below(
            run, ('Xvfb', 'Tolvane', 'node', 'python3', 'gnome-keyring-daemon'))
        text = self.ctrl_c(run, output, started)
        self.assertLess(text.index('stopping client'), text.index('stopping display'))
        self.assertLess(text.index('stopping display'), text.index('stopping service'))
        self.assertLess(text.index('stopping service'), text.index('stopping store-proxy'))

    def test_bad_ports_and_help_give_one_line_before_anything_starts(self):
        busy = socket.socket()
        busy.bind(('127.0.0.1', 0))
        busy.listen()
        in_use = busy.getsockname()[1]
        # An X server's socket, as far as scripts/run can tell.
        taken = free_display()
        os.makedirs('/tmp/.X11-unix', exist_ok=True)
        x_server = socket.socket(socket.AF_UNIX)
        x_server.bind('/tmp/.X11-unix/X%d' % taken)
        x_server.listen()
        self.addCleanup(os.unlink, '/tmp/.X11-unix/X%d' % taken)
        self.addCleanup(x_server.close)
        api = free_api_port()
        ports = ['--port', str(api), '--store-port', str(other_port(api))]
        rows = [
            (['--port', '80'], '--port 80 is a privileged port (below 1024)'),
            (['--store-port', str(in_use)], '--store-port %d: the port is in use' % in_use),
            (['--port', 'eighty'], '--port eighty is not a port number'),
            (['--colour'], "unknown option '--colour'"),
            (ports + ['--display', 'x1'], '--display x1 is not a display number'),
            (ports + ['--display', '7', '--no-client'],
             '--display 7: there is no client to show with --no-client'),
            (ports + ['--display', ':%d' % taken],
             '--display %d: an X server runs on :%d already' % (taken, taken)),
        ]
        try:
            for arguments, said in rows:
                with self.subTest(arguments):
                    done = self.run_script('--no-build', *arguments)
                    self.assertEqual(done.returncode, 2)
                    self.assertEqual(done.stdout, '')
                    self.assertEqual(done.stderr.count('\n'), 1, done.stderr)
                    self.assertIn(said, done.stderr)
        finally:
            busy.close()
        # The usage comes before set-up and build: a build tree that does not
        # exist is neither made nor asked for.
        self.env['BUILD_DIR'] = os.path.join(self.scratch.name, 'no build')
        done = self.run_script('--help')
        self.assertEqual((done.returncode, done.stderr), (0, ''))
        self.assertTrue(done.stdout.startswith('usage: scripts/run'), done.stdout)
        self.assertFalse(os.path.exists(self.env['BUILD_DIR']))


PROJECT = """cmake_minimum_required(VERSION 3.16)
project(counted CXX)
file(GLOB parts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/parts/*.cc)
add_library(parts STATIC ${parts})
add_executable(counted main.cc)
target_link_libraries(counted PRIVATE parts)
add_executable(other main.cc)
target_link_libraries(other PRIVATE parts)
"""


@unittest.skipUnless(shutil.which('cmake') and shutil.which('ninja') and shutil.which('c++'),
                     'no cmake, ninja or C++ compiler')
class BuildSteps(unittest.TestCase):
    """scripts/build-steps, whose count scripts/run's first-start estimate
    uses, against what Ninja then really runs in a project that globs its
    sources as this tree does (a plain dry run counts only the re-check)."""

    def test_the_count_is_what_the_build_then_runs(self):
        with tempfile.TemporaryDirectory() as scratch:
            source, build = os.path.join(scratch, 'source'), os.path.join(scratch, 'build')
            os.makedirs(os.path.join(source, 'parts'))

            def write(name, text):
                with open(os.path.join(source, name), 'w') as f:
                    f.write(text)
            write('CMakeLists.txt', PROJECT)
            write('main.cc', 'int part0();\nint main() { return part0(); }\n')
            for i in range(3):
                write('parts/part%d.cc' % i, 'int part%d() { return 0; }\n' % i)
            subprocess.run(['cmake', '-S', source, '-B', build, '-G', 'Ninja'], check=True,
                           capture_output=True, timeout=patience(120))

            def counted(*targets):
                done = subprocess.run([os.path.join(SOURCE, 'scripts', 'build-steps'), build] +
                                      list(targets), capture_output=True, text=True,
                                      timeout=patience(60))
                self.assertEqual(done.returncode, 0, done.stderr)
                return int(done.stdout)

            def built(*targets):
                done = subprocess.run(['ninja', '-C', build] + list(targets), check=True,
                                      capture_output=True, text=True, timeout=patience(120))
                # The main build's own count, after any re-check of the manifest.
                steps = re.findall(r'^\[\d+/(\d+)\]', done.stdout, re.M)
                return int(steps[-1]) if steps else 0

            # Fresh: every step of the target asked for, not the other.
            first = counted('counted')
            self.assertGreaterEqual(first, 6, 'four objects, an archive and a link at least')
            self.assertEqual(first, built('counted'))
            self.assertEqual(counted('counted'), 0)
            # One source changed: its object, the archive and the link.
            write('parts/part1.cc', 'int part1() { return 1; }\n')
            changed = counted('counted')
            self.assertEqual(changed, 3)
            self.assertEqual(changed, built('counted'))
            # No target: everything left.
            self.assertEqual(counted(), built())
            self.assertFalse([name for name in os.listdir(build) if name.startswith('.dry-run')])


if __name__ == '__main__':
    unittest.main()
