"""The file manager of a computer: Nautilus on the row's X server with the
client's extension loaded, and the extension knowing where the client is.

Nautilus loads extensions only from its own folder, so it runs in a mount
namespace of its own in which a folder of the row, holding the built
extension alone, is mounted over that folder: nothing outside the row sees
it. The extension built for tests reads the install-directory file named by
TOLVANE_MENU_TEST_INSTALL_FILE; the row's file names a folder in which
"Tolvane" is the client under test."""
import os
import shutil
import subprocess
import time

import computers
import harness
import screen
from harness import Failure

NAUTILUS = 'nautilus'
EXTENSION = os.path.join(harness.BUILD_DIR, 'contextual', 'libvornmenu_testing.so')
INSTALL_FILE_VARIABLE = 'TOLVANE_MENU_TEST_INSTALL_FILE'
# The entries the extension adds to the menu of a selection.
SEND_ENTRY = 'Send with Tolvane'
LINK_ENTRY = 'Copy Tolvane link'
MENU_ITEM_ROLES = ('menu item',)
# Enough presses of Down to walk the longest selection menu.
MENU_STEPS = 30


def extension_folder():
    """The folder Nautilus loads its extensions from (pkg-config's extensiondir)."""
    done = subprocess.run(['pkg-config', '--variable=extensiondir', 'libnautilus-extension-4'],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return done.stdout.strip() if done.returncode == 0 else ''


def need_nautilus():
    """Why Nautilus cannot show the extension's entries here, or None."""
    if shutil.which(NAUTILUS) is None:
        return 'Nautilus is not installed (scripts/setup installs it)'
    if shutil.which('unshare') is None:
        return 'unshare is not installed'
    if not os.path.exists(EXTENSION):
        return 'the extension is not built (%s)' % os.path.relpath(EXTENSION, harness.SOURCE_DIR)
    if not os.path.isdir(extension_folder()):
        return 'Nautilus has no extension folder here'
    if os.geteuid() != 0:
        return 'not root: Nautilus\'s extension folder cannot be mounted over'
    return None


class FileManager:
    """Nautilus of `computer`, showing `folder`."""

    def __init__(self, computer, folder):
        self.computer = computer
        self.run = computer.run
        self.folder = folder
        self.process = None
        extensions = self.run.folder(computer.label, 'nautilus-extensions')
        shutil.copy(EXTENSION, extensions)
        install = self.run.folder(computer.label, 'install')
        # A hard link or a copy, never a symbolic link: the extension starts
        # only a program that is a file itself, in a folder root or the
        # person owns.
        program = os.path.join(install, 'Tolvane')
        try:
            os.link(computers.TOLVANE, program)
        except OSError:
            shutil.copy2(computers.TOLVANE, program)
        self.install_file = os.path.join(computer.base, 'install-dir')
        with open(self.install_file, 'w', encoding='utf-8') as f:
            f.write(install + '\n')
        os.chmod(self.install_file, 0o644)
        self.extensions = extensions

    def start(self):
        env = self.computer.client_env()
        env[INSTALL_FILE_VARIABLE] = self.install_file
        # No GL under Xvfb: GTK draws with cairo.
        env['GSK_RENDERER'] = 'cairo'
        script = 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
        self.process = self.run.spawn(
            ['unshare', '--mount', '--propagation', 'private', 'sh', '-c', script, 'sh',
             self.extensions, extension_folder(), NAUTILUS, '--new-window', self.folder],
            env=env, log=os.path.join(self.computer.logs, 'nautilus.log'))
        name = os.path.basename(self.folder)
        self.wait_for('the file manager\'s window', lambda look: look.window(name) is not None)
        return self

    def look(self):
        return screen.look(self.computer.look_env(), self.process.pid)

    def wait_for(self, what, test, timeout=computers.SHOW_TIMEOUT):
        def alive_test(look):
            if self.process.poll() is not None:
                raise Failure('Nautilus ended (status %s) while waiting for %s: %s' % (
                    self.process.poll(), what,
                    harness.tail(os.path.join(self.computer.logs, 'nautilus.log'))))
            return test(look)
        try:
            return screen.wait_for(self.computer.look_env(), self.process.pid, what, alive_test,
                                   timeout, self.run)
        except Failure:
            self.computer.desktop.shot('nautilus-missing')
            raise

    def window(self):
        """The file manager's window on the X server (its id)."""
        desktop = self.computer.desktop
        end = harness.until(computers.SHOW_TIMEOUT)
        while time.monotonic() < end:
            for window in desktop.windows(['--pid', self.process.pid]):
                if desktop.xdotool('getwindowname', window).strip() == os.path.basename(
                        self.folder):
                    return window
            time.sleep(0.2)
        raise Failure('no window of Nautilus shows %s' % self.folder)

    def choose_for_everything(self, entry):
        """Selects everything in the folder and chooses `entry` from the selection's
        menu: a click on the view's free space, Ctrl+A, Shift+F10, then Down
        until the entry has the focus, Return."""
        desktop = self.computer.desktop
        x, y, w, h = desktop.geometry(self.window())
        desktop.click(x + w * 3 // 4, y + h * 3 // 4)
        desktop.key('ctrl+a')
        desktop.shot('nautilus-selected')
        desktop.key('shift+F10')
        self.wait_for('the selection\'s menu with "%s"' % entry, lambda look: look.find(
            MENU_ITEM_ROLES, name=entry, showing=False))
        desktop.shot('nautilus-menu')
        for _ in range(MENU_STEPS):
            focused = [part['name'] for part in self.look().find(MENU_ITEM_ROLES, showing=False)
                       if 'focused' in part['states']]
            if focused == [entry]:
                desktop.shot('nautilus-menu-%s' % entry.lower().replace(' ', '-'))
                desktop.key('Return')
                return
            desktop.key('Down')
        raise Failure('the selection\'s menu never put the focus on "%s"' % entry)

    def quit(self):
        if self.process is not None and self.process.poll() is None:
            self.run.kill(self.process, harness.signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.run.kill(self.process)
