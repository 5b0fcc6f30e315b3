"""The desktop of one computer of a row: its X server (Xvfb on a display it
picks itself), a window manager, a compositor and a tray host; the session
buses with the accessibility bus through which the windows report their
parts; the screenshots of each step, named after whose screen they show; the
mouse and the keyboard (xdotool) and the clipboard (xclip)."""
import os
import re
import shutil
import subprocess
import time

import harness
from harness import Failure, Skip

SCREEN = '1280x800x24'
TOOLS = ('Xvfb', 'openbox', 'xcompmgr', 'trayer', 'xdotool', 'xclip', 'dbus-daemon',
         'gnome-keyring-daemon', 'secret-tool')
A11Y_LAUNCHER = '/usr/libexec/at-spi-bus-launcher'


def missing_tools():
    """Why the desktop cannot be made here, or None."""
    lacking = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not os.path.exists(A11Y_LAUNCHER):
        lacking.append(A11Y_LAUNCHER)
    try:
        import PIL.ImageGrab  # noqa: F401
        import gi
        gi.require_version('Atspi', '2.0')
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError) as error:
        lacking.append('python: %s' % error)
    if lacking:
        return 'not installed: %s (scripts/setup installs them)' % ', '.join(lacking)
    return None


def session_bus(run, folder, log, env):
    """A D-Bus session bus listening in `folder`; (process, address).

    The services the bus starts on demand (the accessibility bus's launcher,
    when a call comes before the one started here has taken its name) get
    `env`: with the test's own, they would make their sockets in its home,
    shared by every row that runs meanwhile. They get no display, for the
    reason `accessibility_bus` gives."""
    env = {k: v for k, v in env.items() if k not in ('DISPLAY', 'DBUS_SESSION_BUS_ADDRESS')}
    address = 'unix:path=%s' % os.path.join(folder, 'bus')
    process = run.spawn(['dbus-daemon', '--session', '--nofork', '--nopidfile',
                         '--address=' + address, '--print-address=1'],
                        env=env, stdout=subprocess.PIPE, log=log)
    line = harness.read_line(process.stdout, harness.patience(harness.START_TIMEOUT)).strip()
    if not line.startswith('unix:'):
        raise Failure('the session bus did not start (%s)' % harness.tail(log))
    return process, line


def bus_call(env, *args):
    """The answer of one call on the session bus of `env` (dbus-send's lines)."""
    done = subprocess.run(['dbus-send', '--session', '--print-reply'] + list(args), env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=20)
    return done.stdout if done.returncode == 0 else ''


def accessibility_bus(run, env, log):
    """Starts the accessibility bus of the session bus in `env`; its address.

    Qt finds it through the session bus (org.a11y.Bus), and an assistive tool
    through the address. The launcher is given no display: with one it writes
    its address on the X server's root window, where the next computer's
    launcher overwrites it, and a registry started later would join the
    other computer's bus."""
    launcher_env = {k: v for k, v in env.items() if k != 'DISPLAY'}
    run.spawn([A11Y_LAUNCHER, '--launch-immediately'], env=launcher_env, log=log)
    end = harness.until(harness.START_TIMEOUT)
    # Asked before the launcher holds its name, the session bus starts a
    # second one, which wins the name now and then: the bus would then be one
    # that the run neither started nor ends.
    while time.monotonic() < end and 'true' not in bus_call(
            env, '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus.NameHasOwner', 'string:org.a11y.Bus'):
        time.sleep(0.05)
    while time.monotonic() < end:
        answer = bus_call(env, '--dest=org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus.GetAddress')
        if 'unix:' in answer:
            return answer.split('"')[1]
        time.sleep(0.2)
    raise Failure('the accessibility bus did not start (%s)' % harness.tail(log))


class Desktop:
    """The X server and what a desktop has on it; `env` is what every program on it
    is given. Each computer of a row has a desktop of its own (`label`), so a
    screenshot shows one person's screen; the steps are counted over the
    row (`run.steps`)."""

    def __init__(self, run, label):
        reason = missing_tools()
        if reason:
            raise Skip(reason)
        self.run = run
        self.label = label
        self.folder = run.folder('desktop-' + label)
        self.shots = run.shots
        self.display = None
        self.env = None
        self.xvfb = None

    def start(self):
        self._start_x()
        self.env = {'PATH': '/usr/bin:/bin', 'LANG': 'C.UTF-8', 'DISPLAY': self.display,
                    'HOME': self.run.folder('desktop-' + self.label, 'home'),
                    'XDG_RUNTIME_DIR': self._private('runtime')}
        bus, address = session_bus(self.run, self.env['XDG_RUNTIME_DIR'],
                                   os.path.join(self.folder, 'bus.log'), self.env)
        self.env['DBUS_SESSION_BUS_ADDRESS'] = address
        self._spawn('openbox', ['openbox', '--sm-disable'])
        self._wait(lambda: 'window id' in self._xprop_root('_NET_SUPPORTING_WM_CHECK'),
                   'the window manager did not start')
        self._spawn('xcompmgr', ['xcompmgr'])
        self._spawn('trayer', ['trayer', '--edge', 'top', '--align', 'right', '--widthtype',
                               'request', '--height', '28', '--tint', '0x303030',
                               '--transparent', 'true', '--alpha', '0', '--SetDockType', 'true',
                               '--expand', 'true'])
        # An empty tray host may keep its window unmapped until an icon docks.
        self._wait(lambda: self.windows(['--class', 'trayer'], visible=False),
                   'the tray host did not start')
        return self

    def _private(self, name):
        path = self.run.folder('desktop-' + self.label, name)
        os.chmod(path, 0o700)
        return path

    def _start_x(self):
        read, write = os.pipe()
        log = os.path.join(self.folder, 'xvfb.log')
        try:
            process = subprocess.Popen(
                ['Xvfb', '-displayfd', str(write), '-screen', '0', SCREEN, '-nolisten', 'tcp',
                 '-noreset'], pass_fds=(write,), stdout=subprocess.DEVNULL,
                stderr=open(log, 'ab'), start_new_session=True)
        finally:
            os.close(write)
        self.run.processes.append(process)
        self.xvfb = process
        number = b''
        end = harness.until(harness.START_TIMEOUT)
        os.set_blocking(read, False)
        while time.monotonic() < end and not number.endswith(b'\n'):
            try:
                chunk = os.read(read, 16)
            except BlockingIOError:
                chunk = None
            if chunk == b'':
                break
            if chunk:
                number += chunk
            else:
                time.sleep(0.05)
        os.close(read)
        if not number.strip().isdigit():
            raise Skip('Xvfb cannot start here: %s' % harness.tail(log, 5).strip())
        self.display = ':' + number.decode().strip()

    def end_x(self):
        """The X server ends, as when the desktop session goes without telling
        its programs."""
        self.xvfb.terminate()
        self.xvfb.wait(timeout=30)

    def _spawn(self, name, argv, env=None):
        return self.run.spawn(argv, env=env or self.env,
                              log=os.path.join(self.folder, name + '.log'))

    def _wait(self, test, what, timeout=harness.START_TIMEOUT):
        end = harness.until(timeout)
        while time.monotonic() < end:
            if test():
                return
            time.sleep(0.1)
        raise Failure(what)

    def _xprop_root(self, name):
        done = subprocess.run(['xprop', '-root', name], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=20)
        return done.stdout

    # --- the X server's own answers ------------------------------------------------------

    def xdotool(self, *args, check=True):
        done = subprocess.run(['xdotool'] + [str(a) for a in args], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=30)
        if check and done.returncode != 0:
            raise Failure('xdotool %s: %s' % (' '.join(map(str, args)), done.stderr.strip()))
        return done.stdout

    def windows(self, query, visible=True):
        """Window ids `xdotool search` finds (by default only mapped ones)."""
        out = self.xdotool('search', *((['--onlyvisible'] if visible else []) + list(query)),
                           check=False)
        return [int(w) for w in out.split()]

    def viewable(self, window):
        """Whether `window` is mapped and shown now, asked of that window alone (a
        search over all windows may miss one while others come and go)."""
        done = subprocess.run(['xwininfo', '-id', str(window)], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              timeout=30)
        return done.returncode == 0 and 'Map State: IsViewable' in done.stdout

    def wait_new_window(self, pid, shown, what, timeout=30):
        """Waits until the program `pid` maps a window that is not in `shown`; its id."""
        end = harness.until(timeout)
        while time.monotonic() < end:
            self.run.check_time()
            new = [w for w in self.windows(['--pid', pid]) if w not in shown]
            if new:
                return new[0]
            time.sleep(0.1)
        self.shot('no-window')
        raise Failure('%s did not show within %d s' % (what, timeout))

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        values = {}
        for line in self.xdotool('getwindowgeometry', '--shell', window).splitlines():
            key, _, value = line.partition('=')
            values[key] = int(value)
        return values['X'], values['Y'], values['WIDTH'], values['HEIGHT']

    def boxes(self, windows):
        """(window, geometry) of each of `windows` still there: a popup may close
        between the search that found it and the question of its place."""
        found = []
        for window in windows:
            try:
                found.append((window, self.geometry(window)))
            except Failure:
                continue
        return found

    # --- the person's hands ------------------------------------------------------------

    def click(self, x, y, button=1):
        self.point(x, y)
        time.sleep(0.15)
        self.press(button)

    def point(self, x, y):
        """The pointer to (x, y), once the X server has it there. A move that
        waits (--sync) for a pointer already there waits for a motion that
        never comes, until xdotool gives up 15 s later: such a move is left out."""
        place = (int(x), int(y))
        if self.pointer() != place:
            self.xdotool('mousemove', '--sync', *place)

    def pointer(self):
        """Where the pointer is now, (x, y)."""
        fields = dict(line.split('=', 1) for line in
                      self.xdotool('getmouselocation', '--shell').split() if '=' in line)
        return int(fields['X']), int(fields['Y'])

    def press(self, button=1):
        """A click where the pointer is."""
        self.xdotool('click', button)

    def click_box(self, box, button=1):
        x, y, w, h = box
        self.click(x + w // 2, y + h // 2, button)

    def type(self, text):
        # A letter the keymap lacks is typed through a key xdotool maps for
        # it and maps back at once; a loaded client may read the key after
        # that and miss the letter. Such letters go one by one, slowly.
        for run in re.findall(r'[\x00-\x7f]+|[^\x00-\x7f]', text):
            slow = not run.isascii()
            self.xdotool('type', '--delay', 250 if slow else 30, '--', run)

    def key(self, *names):
        self.xdotool('key', '--delay', 60, *names)

    def drag(self, start, end):
        """Presses the first button at `start`, moves in steps to `end` and lets go."""
        self.point(*start)
        self.xdotool('mousedown', 1)
        steps = 12
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.point(x, y)
            time.sleep(0.08)
        time.sleep(0.4)
        self.xdotool('mouseup', 1)

    def clipboard(self):
        done = subprocess.run(['xclip', '-selection', 'clipboard', '-o'], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        return done.stdout.decode('utf-8', 'replace') if done.returncode == 0 else ''

    # --- what the screen shows -----------------------------------------------------------

    def grab(self):
        from PIL import ImageGrab
        return ImageGrab.grab(xdisplay=self.display)

    def shot(self, name):
        """Keeps a screenshot of this step in the row's output folder; the image.
        A name that does not start with this desktop's computer gets it in
        front: the file says whose screen it shows."""
        return self.keep(self.grab(), name)

    def keep(self, image, name):
        """Keeps `image`, a screenshot of this desktop, as the next step `name`."""
        if not name.startswith(self.label + '-'):
            name = '%s-%s' % (self.label, name)
        path = os.path.join(self.shots, '%02d-%s.png' % (self.run.next_step(), name))
        image.save(path, optimize=True)
        return image

    def tray_look(self, box):
        """Which of the tray icon's looks the box shows: 'red', 'white' (its dark
        mark on the tray), 'grey', or None."""
        x, y, w, h = box
        image = self.grab().crop((x, y, x + w, y + h)).convert('RGB')
        counts = dict.fromkeys(TRAY_COLOURS, 0)
        for pixel in image.getdata():
            for look, colour in TRAY_COLOURS.items():
                if sum(abs(a - b) for a, b in zip(pixel, colour)) < 45:
                    counts[look] += 1
        look, count = max(counts.items(), key=lambda item: item[1])
        return look if count >= 12 else None


# The marks of the tray icon's looks (vorn-gui-qt/resources/masters/menu-bar).
TRAY_COLOURS = {'red': (243, 99, 95), 'white': (110, 110, 104), 'grey': (154, 154, 148)}
