"""The people of a row and their computers: each computer has its own home,
runtime folder (0700), configuration and download folder, its own session bus
and keyring (unlocked with a password of the row), and runs `Tolvane` on its
own X server (its desktop)."""
import os
import secrets
import signal
import subprocess
import time

import desktop as desktop_module
import harness
import screen
from harness import Failure, Skip

TOLVANE = os.environ.get('TOLVANE_CLIENT') or os.path.join(harness.BUILD_DIR, 'vorn-gui-qt',
                                                           'Tolvane')
# Seconds the client gets to show a window, sign in or finish a step.
SHOW_TIMEOUT = 90
HANDED_OVER = 'Tolvane is running already: the request was handed over.'
# Seconds within which a look that could not read the running client is taken
# again.
REREAD_WAIT = 5


def need_client():
    if not os.path.exists(TOLVANE):
        return 'the client is not built (%s)' % os.path.relpath(TOLVANE, harness.SOURCE_DIR)
    return None


# The variables that set a sanitizer's options.
SANITIZER_OPTIONS = ('ASAN_OPTIONS', 'LSAN_OPTIONS', 'UBSAN_OPTIONS')


class Person:
    """Someone with an account to open or already opened: address, password, name."""

    def __init__(self, run, label, name):
        self.run = run
        self.label = label
        self.name = name
        self.login = harness.new_login(label)
        self.password = 'pw-' + secrets.token_urlsafe(12)
        run.secrets.update({self.password,
                            harness.passwords.hash_credentials(harness.WIRE, self.login.lower(),
                                                               self.password),
                            harness.passwords.hash_password(harness.WIRE, self.password)})


class Computer:
    """One computer of a person on the row's desktop, and the `Tolvane` running on it."""

    def __init__(self, run, desktop, service, label, netns=None):
        if need_client():
            raise Skip(need_client())
        self.run = run
        self.desktop = desktop
        self.service = service
        self.label = label
        self.netns = netns
        self.base = run.folder(label)
        self.home = run.folder(label, 'home')
        self.runtime = run.folder(label, 'runtime')
        os.chmod(self.runtime, 0o700)
        self.config = run.folder(label, 'home', '.config')
        self.download = run.folder(label, 'home', 'Downloads')
        self.tmp = run.folder(label, 'tmp')
        self.logs = run.folder(label, 'logs')
        # The names the engine's checks of the e2e table look for.
        self.name = label
        self.data = os.path.join(self.home, '.local', 'share', 'tolvane')
        self.keyring_password = 'keyring-' + secrets.token_urlsafe(8)
        run.secrets.add(self.keyring_password)
        self.bus = None
        self.a11y = None
        self.process = None
        self.starts = 0

    # --- the session ---------------------------------------------------------------------

    def session_env(self):
        env = dict(self.desktop.env)
        env.update({
            'HOME': self.home, 'TMPDIR': self.tmp, 'XDG_RUNTIME_DIR': self.runtime,
            'XDG_CONFIG_HOME': self.config,
            'XDG_DATA_HOME': os.path.join(self.home, '.local', 'share'),
            'XDG_CACHE_HOME': os.path.join(self.home, '.cache'),
        })
        if self.bus:
            env['DBUS_SESSION_BUS_ADDRESS'] = self.bus
        return env

    def start_session(self):
        """The computer's session bus and its keyring, unlocked."""
        _, self.bus = desktop_module.session_bus(self.run, self.runtime,
                                                 os.path.join(self.logs, 'bus.log'),
                                                 self.session_env())
        self.a11y = desktop_module.accessibility_bus(self.run, self.session_env(),
                                                     os.path.join(self.logs, 'a11y.log'))
        keyring = self.run.spawn(['gnome-keyring-daemon', '--foreground', '--unlock',
                                  '--components=secrets'], env=self.session_env(),
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 log=os.path.join(self.logs, 'keyring.log'))
        keyring.stdin.write(self.keyring_password.encode())
        keyring.stdin.close()
        end = harness.until(harness.START_TIMEOUT)
        while not self._bus_has('org.freedesktop.secrets'):
            if time.monotonic() > end or keyring.poll() is not None:
                raise Failure('%s: the keyring did not start (%s)' % (
                    self.label, harness.tail(os.path.join(self.logs, 'keyring.log'))))
            time.sleep(0.2)
        return self

    def _bus_has(self, name):
        return 'boolean true' in desktop_module.bus_call(
            self.session_env(), '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus.NameHasOwner', 'string:' + name)

    def keyring_items(self):
        """The secrets' attribute lines the keyring holds (secret-tool search --all)."""
        done = subprocess.run(['secret-tool', 'search', '--all', '--unlock', 'xdg:schema',
                               'org.qt.keychain'], env=self.session_env(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=20)
        return done.stdout + done.stderr

    # --- the client ----------------------------------------------------------------------

    def client_env(self):
        env = self.session_env()
        ready = self.service.ready
        env.update({
            'QT_QPA_PLATFORM': 'xcb',
            # Qt reports its windows on the accessibility bus.
            'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1', 'QT_ACCESSIBILITY': '1',
            'TOLVANE_API_SCHEME': 'http', 'TOLVANE_API_HOST': '127.0.0.1',
            'TOLVANE_API_PORT': str(ready['api_port']),
            'TOLVANE_NOTIFICATIONS': '1', 'TOLVANE_NOTIFICATION_HOST': '127.0.0.1',
            'TOLVANE_NOTIFICATION_PORT': str(ready.get('notify_port', 0)),
            'TOLVANE_LOCAL_ADDRESS': '127.0.0.1',
            'TOLVANE_ENGINE_LOG': os.path.join(self.logs, 'engine.log'),
            'VIMO_LOG_FILE': os.path.join(self.logs, 'client.log'),
            'VIMO_LOG_LEVEL': os.environ.get('TOLVANE_E2E_LOG_LEVEL', '*:trace'),
            'VIMO_LOG_COLOR': '0',
        })
        if ready.get('updates_port'):
            # The updater asks the local service, which offers nothing until
            # a row offers an update: the start's check gets a 404 and logs it.
            env['TOLVANE_UPDATE_MANIFEST'] = 'https://127.0.0.1:%d/manifest.xml' % ready[
                'updates_port']
            env['TOLVANE_UPDATE_CA_FILE'] = os.path.join(harness.keys_dir(), 'service.crt')
        # A sanitizer build's options (deeper stacks, say) reach the client too.
        for name in SANITIZER_OPTIONS:
            if name in os.environ:
                env[name] = os.environ[name]
        if 'address' in os.environ.get('TOLVANE_SANITIZE', '').split(','):
            # Debian 12's Mesa GLX driver, loaded for the shared OpenGL context
            # at start, leaks one allocation of its own and is unloaded before
            # LeakSanitizer could name it; that build has no web view, the one
            # part that draws with OpenGL, so its rows run without GLX.
            env['QT_XCB_GL_INTEGRATION'] = 'none'
        if ready.get('web_sign_in_port'):
            env['TOLVANE_WEB_SIGN_IN_PAGE'] = 'http://127.0.0.1:%d/authorize' % ready[
                'web_sign_in_port']
            # The browser engine runs as root here only without its sandbox: the
            # test says so, the program never does.
            env['QTWEBENGINE_CHROMIUM_FLAGS'] = '--no-sandbox'
            # The page's parts on the accessibility bus, like the windows'.
            env['QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY'] = '1'
        return env

    def argv(self, args):
        argv = [TOLVANE] + list(args)
        if self.netns:
            argv = ['ip', 'netns', 'exec', self.netns] + argv
        return argv

    def start(self, *args, cwd=None):
        """Starts Tolvane (it stays running) in the folder `cwd`; the process."""
        self.starts += 1
        out = open(os.path.join(self.logs, 'client-%d.stdout' % self.starts), 'ab')
        try:
            self.process = self.run.spawn(self.argv(args), env=self.client_env(), stdout=out,
                                          log=os.path.join(self.logs,
                                                           'client-%d.stderr' % self.starts),
                                          cwd=cwd)
        finally:
            out.close()
        return self.process

    @property
    def pid(self):
        """The client's own process id (below `ip netns exec`, the same process)."""
        return self.process.pid

    def hand_over(self, *args, cwd=None):
        """A later start with `args` in the folder `cwd`: it hands its request to
        the running client and ends."""
        done = subprocess.run(self.argv(args), env=self.client_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, cwd=cwd)
        text = done.stdout.decode('utf-8', 'replace') + done.stderr.decode('utf-8', 'replace')
        with open(os.path.join(self.logs, 'hand-over.out'), 'a', encoding='utf-8') as f:
            f.write('%s -> %s: %s\n' % (args, done.returncode, text))
        if HANDED_OVER not in text:
            raise Failure('%s: a later start with %s answered %s: %r' % (
                self.label, args, done.returncode, text))
        return done.returncode

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def kill9(self):
        os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=20)

    def quit(self):
        """SIGTERM: the client quits through its orderly shutdown; its exit status."""
        if not self.alive():
            return self.process.poll() if self.process else None
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.run.kill(self.process)
            raise Failure('%s: the client did not end within 60 s of SIGTERM' % self.label)

    # --- the screen ----------------------------------------------------------------------

    def look_env(self):
        """What an assistive tool of this computer's session is given."""
        env = self.session_env()
        env['AT_SPI_BUS_ADDRESS'] = self.a11y
        return env

    def look(self):
        """What the client shows now. A look that could not read it (the bus
        did not list it, or the look ended in an error) says nothing about the
        screen: while the client runs, it is taken again, within REREAD_WAIT,
        and the row's notes say so."""
        started = time.monotonic()
        end = harness.until(REREAD_WAIT)
        look = screen.look(self.look_env(), self.pid)
        first = look.problem
        while look.problem and self.alive() and time.monotonic() < end:
            time.sleep(0.1)
            look = screen.look(self.look_env(), self.pid)
        if first:
            self.run.notes.append('%s: a look could not read the client (%s); %s after %.1f s'
                                  % (self.label, first, 'still not' if look.problem else 'read',
                                     time.monotonic() - started))
        return look

    def wait_for(self, what, test, timeout=SHOW_TIMEOUT):
        if not self.alive():
            raise Failure('%s: the client ended (status %s) while waiting for %s; stderr: %s'
                          % (self.label, self.process.poll(), what, self.stderr()))

        def alive_test(look):
            if not self.alive():
                raise Failure('%s: the client ended (status %s) while waiting for %s; '
                              'stderr: %s' % (self.label, self.process.poll(), what,
                                              self.stderr()))
            return test(look)
        try:
            return screen.wait_for(self.look_env(), self.pid, '%s: %s' % (self.label, what),
                                   alive_test, timeout, self.run)
        except Failure:
            self.desktop.shot('%s-missing' % self.label)
            raise

    def wait_part(self, what, timeout=SHOW_TIMEOUT, **query):
        """The first shown part that matches `query` (Look.find's fields)."""
        found = self.wait_for(what, lambda look: look.find(**query), timeout)
        return found[0]

    def stderr(self):
        return harness.tail(os.path.join(self.logs, 'client-%d.stderr' % self.starts), 8)

    def tray_icon(self, timeout=SHOW_TIMEOUT):
        """The box of this client's icon in the tray host."""
        end = harness.until(timeout)
        while time.monotonic() < end:
            self.run.check_time()
            for _, (x, y, w, h) in self.desktop.boxes(self.desktop.windows(['--pid', self.pid])):
                # The tray host's row along the top edge holds the icons.
                if w <= 64 and h <= 64 and y < 40:
                    return x, y, w, h
            time.sleep(0.3)
        self.desktop.shot('%s-no-tray-icon' % self.label)
        raise Failure('%s: no tray icon in the tray host within %d s' % (self.label, timeout))
