"""One test-driver process, as the driver's tests use it: commands in, replies
and events out."""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.environ.get('TOLVANE_DRIVER')
# Seconds one reply may take.
REPLY_TIMEOUT = 60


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
        self.first = self.next_line()

    @property
    def ready(self):
        return self.first.get('event') == 'ready'

    def next_line(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError('the driver ended')
        return json.loads(line)

    def run(self, **command):
        return self.run_line(json.dumps(command))

    def run_line(self, text):
        """The reply to one line of input as it stands."""
        self.process.stdin.write(text + '\n')
        self.process.stdin.flush()
        while True:
            line = self.next_line()
            if 'reply' in line:
                return line
            self.events.append(line)

    def ok(self, **command):
        reply = self.run(**command)
        if reply['status'] != 0:
            raise AssertionError('%s answered %s' % (command.get('op'), reply))
        return reply

    def wait_for_event(self, test, timeout):
        """The first event (already read or coming) for which test(event) holds, or None."""
        for event in self.events:
            if test(event):
                return event
        end = time.monotonic() + timeout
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
        self.process.stdin.close()
        status = self.process.wait(timeout=REPLY_TIMEOUT)
        self.process.stdout.close()
        self.process.stderr.close()
        return reply, status

    def end(self):
        """The exit status of a driver that ends by itself, and its standard error."""
        self.process.stdin.close()
        status = self.process.wait(timeout=REPLY_TIMEOUT)
        error = self.process.stderr.read()
        self.process.stdout.close()
        self.process.stderr.close()
        return status, error

    def kill(self):
        """Ends a driver that is still running (a test's clean-up)."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=REPLY_TIMEOUT)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream and not stream.closed:
                stream.close()
