"""One row's run: the e2e table's run folder, watchdog and process groups, with
an output folder that keeps the row's screenshots (and, when it fails, its
logs)."""
import collections
import glob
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


# The client's log of each computer and its desktop part's lines in it.
CLIENT_LOG = 'engine.log'
DESKTOP_LINE = re.compile(r'\[\s*vorn\.')
# What the client wrote to its standard error, kept beside its log.
CLIENT_STDERR = 'client-*.stderr'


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
        # How long each client's log and standard error were when the row
        # failed (by their paths under the run's folder): a failure's report
        # ends them there, before what the clean-up made the client write.
        self.failed_at = {}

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
        if failed:
            self.failed_at = {os.path.relpath(path, self.root): os.path.getsize(path)
                              for log in self._client_logs(self.root)
                              for path in [log] + self._stderrs(log)}
        super().close(keep=True)
        if failed or keep:
            self.copy_logs(os.path.join(self.out, 'logs'))
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def log_tails(self, lines=15):
        """The last `lines` lines of the desktop part of each computer's kept
        client log, and of what the client wrote to its standard error, up to
        the row's failure, for a failure's report where only the output is
        read."""
        logs = os.path.join(self.out, 'logs')
        tails = []

        def tail(path, keep, empty_too):
            # The lines `keep` takes, as far as the file went when the row failed.
            with open(path, 'rb') as kept:
                text = kept.read(self.failed_at.get(os.path.relpath(path, logs), -1))
            shown = collections.deque((line for line in text.decode('utf-8', 'replace')
                                       .splitlines() if keep(line)), maxlen=lines)
            if shown or empty_too:
                tails.append('  %s:\n%s' % (os.path.relpath(path, self.out),
                                            '\n'.join('    ' + line for line in shown)))
        for log in self._client_logs(logs):
            tail(log, DESKTOP_LINE.search, True)
            for stderr in self._stderrs(log):
                tail(stderr, str.strip, False)
        return '\n'.join(tails)

    @staticmethod
    def _client_logs(folder):
        return [os.path.join(top, CLIENT_LOG) for top, _, files in sorted(os.walk(folder))
                if CLIENT_LOG in files]

    @staticmethod
    def _stderrs(log):
        return sorted(glob.glob(os.path.join(os.path.dirname(log), CLIENT_STDERR)))
