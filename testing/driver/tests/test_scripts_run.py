"""scripts/run as a person uses it: its own set of processes (the service with
its channel and relay, the object store behind the fault proxy), a link made
through the test driver and downloaded from its address with curl (also from
the owner's address, with the link suffix), and Ctrl-C stopping every process
it started, in order and without a traceback."""
import html.parser
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from driver_process import DRIVER, Driver, driver_environment  # noqa: E402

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

    def start(self, *arguments):
        """scripts/run in a session of its own, as in a terminal (Ctrl-C goes
        to its group), once it says that it runs; (process, its output)."""
        run = subprocess.Popen([RUN, '--no-build'] + list(arguments), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, env=self.env,
                               start_new_session=True)
        self.addCleanup(self.kill, run)
        output = []
        end = time.monotonic() + START_TIMEOUT
        while time.monotonic() < end:
            line = run.stdout.readline()
            if not line:
                break
            output.append(line)
            if 'Ctrl-C stops everything' in line:
                return run, output
        self.fail(''.join(output))

    @staticmethod
    def kill(run):
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
        run.stdout.close()

    def ctrl_c(self, run, output, started):
        """Ctrl-C; the output. Every process that scripts/run started is gone,
        without a traceback."""
        os.killpg(run.pid, signal.SIGINT)
        rest, _ = run.communicate(timeout=STOP_TIMEOUT)
        output.append(rest)
        text = ''.join(output)
        self.assertEqual(run.returncode, 0, text)
        self.assertEqual([pid for pid in started if alive(pid)], [], text)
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

    @unittest.skipUnless(os.path.exists(S3RVER) and shutil.which('Xvfb') and
                         os.path.exists(os.path.join(BUILD or '', 'vorn-gui-qt', 'Tolvane')),
                         'no s3rver, Xvfb or desktop client')
    def test_with_the_client_on_a_virtual_display_ctrl_c_stops_everything(self):
        # The client's engine and settings live in the test's folder.
        self.env['HOME'] = os.path.join(self.scratch.name, 'home')
        os.makedirs(self.env['HOME'])
        for name in ('DISPLAY', 'WAYLAND_DISPLAY', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME'):
            self.env.pop(name, None)
        api = free_api_port()
        run, output = self.start('--virtual-display', '--port', str(api),
                                 '--store-port', str(other_port(api)))
        self.assertIn('Look at it:', ''.join(output))
        started = sessions_below(run.pid)
        commands = []
        for pid in started:
            try:
                with open('/proc/%d/cmdline' % pid, 'rb') as f:
                    commands.append(f.read().split(b'\0')[0].decode())
            except OSError:
                pass
        for program in ('Xvfb', 'Tolvane', 'node', 'python3'):
            self.assertTrue(any(c.endswith(program) for c in commands), (program, commands))
        text = self.ctrl_c(run, output, started)
        self.assertLess(text.index('stopping client and service'),
                        text.index('stopping store-proxy'))

    def test_bad_ports_and_help_give_one_line_before_anything_starts(self):
        busy = socket.socket()
        busy.bind(('127.0.0.1', 0))
        busy.listen()
        in_use = busy.getsockname()[1]
        rows = [
            (['--port', '80'], '--port 80 is a privileged port (below 1024)'),
            (['--store-port', str(in_use)], '--store-port %d: the port is in use' % in_use),
            (['--port', 'eighty'], '--port eighty is not a port number'),
            (['--colour'], "unknown option '--colour'"),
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


if __name__ == '__main__':
    unittest.main()
