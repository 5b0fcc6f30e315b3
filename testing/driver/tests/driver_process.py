"""One test-driver process, as the driver's tests use it: commands in, replies
and events out."""
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'e2e'))
from stretch import patience  # noqa: E402

DRIVER = os.environ.get('TOLVANE_DRIVER')
# Seconds one reply may take on an idle machine.
REPLY_TIMEOUT = 60
# The last lines of its output a driver that is silent too long is shown with.
SEEN_LINES = 5


def driver_environment(home, api_port, extra=None):
    """The environment of a driver whose engine lives in `home` and signs in at
    the service on `api_port`: nothing of this process's own TOLVANE_ or XDG_
    settings."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith('TOLVANE_') and not key.startswith('XDG_')}
    env.update({'HOME': home, 'TOLVANE_API_PORT': str(api_port),
                'TOLVANE_DOWNLOAD_DIR': os.path.join(home, 'Downloads'),
                'TOLVANE_ENGINE_LOG': os.path.join(home, 'engine.log')})
    env.update(extra or {})
    return env


class AtService(unittest.TestCase):
    """A test with a scratch folder of its own and the local service started
    in it, stopped cleanly at the end."""

    def setUp(self):
        sys.path.insert(0, os.path.join(HERE, '..', '..', 'service', 'tests'))
        from harness import ServiceProcess, keys_dir
        self.scratch = tempfile.TemporaryDirectory()
        self.service = ServiceProcess(os.path.join(self.scratch.name, 'data'),
                                      keys_dir(self.scratch.name),
                                      os.path.join(self.scratch.name, 'service.log')).start()

    def tearDown(self):
        self.assertEqual(self.service.stop(), 0)
        self.scratch.cleanup()


class Driver:
    """One driver process. `prefix` runs it under another program (setpriv)."""

    def __init__(self, env, prefix=()):
        self.process = subprocess.Popen(list(prefix) + [DRIVER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, env=env)
        self.events = []
        self.seen = []
        # Lines are read as they come, so that a wait has a deadline; the
        # standard error is drained meanwhile so that a long report cannot
        # block the driver on a full pipe.
        self.lines = queue.Queue()
        self.errors = []
        self.readers = [threading.Thread(target=self._read_lines, daemon=True),
                        threading.Thread(target=self._read_errors, daemon=True)]
        for reader in self.readers:
            reader.start()
        self.first = self.next_line('its first line')

    @property
    def ready(self):
        return self.first.get('event') == 'ready'

    def _read_lines(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def _read_errors(self):
        for line in self.process.stderr:
            self.errors.append(line)

    def next_line(self, waiting_for):
        """The next line of output, parsed; fails naming `waiting_for` and the
        last lines seen when none comes in time or the driver ends."""
        limit = patience(REPLY_TIMEOUT)
        try:
            line = self.lines.get(timeout=limit)
        except queue.Empty:
            raise AssertionError('no line from the driver within %d s, waiting for %s; '
                                 'last lines: %s' % (limit, waiting_for, self._seen())) from None
        if line is None:
            raise RuntimeError('the driver ended (exit %s) while waiting for %s; last lines: %s; '
                               'stderr: %s' % (self.process.poll(), waiting_for, self._seen(),
                                               ''.join(self.errors[-SEEN_LINES:])))
        self.seen = (self.seen + [line.rstrip('\n')])[-SEEN_LINES:]
        return json.loads(line)

    def _seen(self):
        return ' | '.join(self.seen) or '(none)'

    def run(self, **command):
        return self.run_line(json.dumps(command))

    def run_line(self, text):
        """The reply to one line of input as it stands."""
        self.process.stdin.write(text + '\n')
        self.process.stdin.flush()
        while True:
            line = self.next_line('the reply to %s' % text[:200])
            if 'reply' in line:
                return line
            self.events.append(line)

    def ok(self, **command):
        reply = self.run(**command)
        if reply['status'] != 0:
            raise AssertionError('%s answered %s' % (command.get('op'), reply))
        return reply

    def wait_for_event(self, test, timeout):
        """The first event (already read or coming) for which test(event) holds, or
        None; `timeout` is in seconds of an idle machine."""
        for event in self.events:
            if test(event):
                return event
        end = time.monotonic() + patience(timeout)
        # Events come between replies: a command that answers at once reads them.
        while time.monotonic() < end:
            self.run(op='device')
            for event in self.events:
                if test(event):
                    return event
            time.sleep(0.1)
        return None

    def close(self):
        """Quits; (the quit reply, the exit status)."""
        reply = self.run(op='quit')
        return reply, self._wait()

    def end(self):
        """The exit status of a driver that ends by itself, and its standard error."""
        status = self._wait()
        return status, ''.join(self.errors)

    def kill(self):
        """Ends a driver that is still running (a test's clean-up)."""
        if self.process.poll() is None:
            self.process.kill()
        self._wait()

    def _wait(self):
        """The exit status, once the driver and its readers are done."""
        if not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        limit = patience(REPLY_TIMEOUT)
        status = self.process.wait(timeout=limit)
        for reader in self.readers:
            reader.join(timeout=limit)
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()
        return status
