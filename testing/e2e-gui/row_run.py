"""One row's run: the e2e table's run folder, watchdog and process groups, with
an output folder that keeps the row's screenshots (and, when it fails, its
logs)."""
import collections
import os
import re
import shutil

import harness


class KnownFault(harness.Failure):
    """A fault a row shows in a part of the system it does not own, found and
    reported but not mended yet: the row reports it as an expected failure
    (TOLVANE_E2E_STRICT=1 counts it as failed), once every other check passed."""


def out_root():
    return os.environ.get('TOLVANE_E2E_GUI_OUT') or os.path.join(harness.BUILD_DIR, 'testing',
                                                                 'e2e-gui', 'out')


# The client's log of each computer, its desktop part's lines in it, and the
# line that says the row's clean-up ended the client.
CLIENT_LOG = 'engine.log'
DESKTOP_LINE = re.compile(r'\[\s*vorn\.')
ENDED_LINE = 'quitting on SIGTERM'


class RowRun(harness.Run):
    def __init__(self, name, limit):
        super().__init__('gui-' + name, limit)
        self.row = name
        self.out = os.path.join(out_root(), name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.shots = self.out
        # The computers' desktops that are still up, and the steps shot so far.
        self.desktops = []
        self.steps = 0

    def next_step(self):
        """The number of the next screenshot of the row."""
        self.steps += 1
        return self.steps

    def shot_quietly(self, name):
        """A last screenshot of every screen that is still there."""
        if self.expired:
            return
        for desktop in self.desktops:
            try:
                desktop.shot(name)
            except Exception as error:  # noqa: BLE001 - the row's own failure says more
                self.notes.append('no last screenshot of %s: %s' % (desktop.label, error))

    def close(self, keep=False, failed=False):
        super().close(keep=True)
        if failed or keep:
            self.copy_logs(os.path.join(self.out, 'logs'))
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def log_tails(self, lines=15):
        """The last `lines` lines of the desktop part of each computer's kept
        client log before the clean-up ended it, for a failure's report where
        only the output is read."""
        tails = []
        for top, _, files in sorted(os.walk(os.path.join(self.out, 'logs'))):
            if CLIENT_LOG not in files:
                continue
            path = os.path.join(top, CLIENT_LOG)
            last = collections.deque(maxlen=lines)
            with open(path, encoding='utf-8', errors='replace') as log:
                for line in log:
                    if ENDED_LINE in line:
                        break
                    if DESKTOP_LINE.search(line):
                        last.append(line)
            tails.append('  %s:\n%s' % (os.path.relpath(path, self.out),
                                        ''.join('    ' + line for line in last).rstrip()))
        return '\n'.join(tails)
