#!/usr/bin/python3
"""The desktop client's start-up, idle CPU and idle memory, side by side.

Runs on a virtual X server (scripts/virtual-display) with the local
service, in one run:
  start:  the time from starting the program to its first visible window,
          Tolvane (fresh folders: the introduction window) against the
          minimal Qt 6 widgets program (bench/qt_minimal_window), in
          alternating rounds; the ratio is Tolvane's median over the peer's
          (goal: at most 1.5);
  idle:   a signed-in Tolvane left alone for IDLE seconds: CPU time over
          wall time, in % of one core (goal: below 1 %), and its resident
          memory afterwards, with the minimal program's beside it.

    bench/client_side_by_side.py [build-dir]     ROUNDS (10), IDLE (60), BEFORE

BEFORE names another build's Tolvane (a copy of its
build/vorn-gui-qt/Tolvane), started as a third program in the same
alternating rounds, with its own ratio, so that a change is measured
against the build before it under the same load. The runtime folder of
each start is on a memory file system (/dev/shm) where there is one, as a
desktop session's is: the single-instance lock file is synced when it is
made, which on a disk waits for the disk.

Caches are warm (the machine is shared: nothing is dropped); figures are
indicative.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, 'build')
TOLVANE = os.path.join(BUILD, 'vorn-gui-qt', 'Tolvane')
MINIMAL = os.path.join(BUILD, 'bench', 'qt_minimal_window')
DRIVER = os.path.join(BUILD, 'testing', 'driver', 'tolvane-driver')
BEFORE = os.environ.get('BEFORE')
ROUNDS = int(os.environ.get('ROUNDS', '10'))
IDLE = int(os.environ.get('IDLE', '60'))
TICKS = os.sysconf('SC_CLK_TCK')
MEMORY = '/dev/shm'


def visible_window(pid, env):
    result = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(pid)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.stdout.split()


def first_window(command, env, timeout=30):
    """Seconds from the start of `command` to its first visible window."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - start < timeout:
            if visible_window(process.pid, env):
                return time.monotonic() - start
            if process.poll() is not None:
                raise RuntimeError('%s ended with %s' % (command[0], process.returncode))
            time.sleep(0.002)
        raise RuntimeError('%s showed no window' % command[0])
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    # utime and stime, fields 14 and 15 counted from 1 (11 and 12 here).
    return (int(fields[11]) + int(fields[12])) / TICKS


def resident_kib(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def summary(values, unit='ms', scale=1000):
    return '%.0f / %.0f / %.0f %s' % (min(values) * scale, statistics.median(values) * scale,
                                     max(values) * scale, unit)


def runtime_folder(root):
    """A runtime folder for the client at `root`: on /dev/shm when it is
    there (removed with the bench's own folder by clean_up)."""
    if os.path.isdir(MEMORY):
        return os.path.join(MEMORY, os.path.basename(os.path.dirname(root)),
                            os.path.basename(root))
    return os.path.join(root, 'runtime')


def client_env(base, root):
    env = dict(base)
    runtime = runtime_folder(root)
    for folder in (os.path.join(root, 'config'), os.path.join(root, 'data'), runtime):
        os.makedirs(folder, mode=0o700, exist_ok=True)
    env.update(XDG_CONFIG_HOME=os.path.join(root, 'config'),
               XDG_DATA_HOME=os.path.join(root, 'data'),
               XDG_RUNTIME_DIR=runtime,
               HOME=root, VIMO_LOG_FILE=os.path.join(root, 'client.log'))
    return env


def start_display(work):
    """Starts the virtual X server; the environment that reaches it."""
    exports = subprocess.run([os.path.join(TOP, 'scripts', 'virtual-display'), 'start',
                              os.path.join(work, 'display')], check=True, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout
    env = dict(os.environ)
    for line in exports.splitlines():
        name, _, value = line.replace('export ', '', 1).partition('=')
        env[name] = value
    return env


def end(*processes):
    """Ends each process that was started (None: not started)."""
    for process in processes:
        if process is None:
            continue
        process.terminate()
        try:
            process.wait(15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def clean_up(work, service):
    """Ends the service and the display; removes `work` unless BENCH_KEEP."""
    end(service)
    subprocess.run([os.path.join(TOP, 'scripts', 'virtual-display'), 'stop',
                    os.path.join(work, 'display')])
    if os.environ.get('BENCH_KEEP'):
        print('kept %s' % work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(os.path.join(MEMORY, os.path.basename(work)), ignore_errors=True)


def start_service(work, env):
    """Starts the local service and points `env` at it; the process."""
    keys = os.path.join(BUILD, 'service-keys')
    service = subprocess.Popen(
        ['/usr/bin/python3', os.path.join(TOP, 'testing', 'service', 'service.py'),
         '--data-dir', os.path.join(work, 'service'), '--keys-dir', keys],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = service.stdout.readline()
    ready = json.loads(line.split(' ', 1)[1])
    env.update(TOLVANE_API_SCHEME=ready['scheme'], TOLVANE_API_HOST=ready['host'],
               TOLVANE_API_PORT=str(ready['api_port']))
    if ready.get('notify_port'):
        env.update(TOLVANE_NOTIFICATIONS='1', TOLVANE_NOTIFICATION_HOST=ready['host'],
                   TOLVANE_NOTIFICATION_PORT=str(ready['notify_port']))
    else:
        env['TOLVANE_NOTIFICATIONS'] = '0'
    return service


def register(env, home, name, login, password):
    """Creates an account on the local service through the test driver."""
    command = json.dumps({'op': 'register', 'name': name, 'login': login, 'password': password})
    subprocess.run([DRIVER], input=command + '\n', env=dict(env, TOLVANE_HOME_DIRECTORY=home),
                   text=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def log_holds(log, text):
    return os.path.exists(log) and text in open(log, errors='replace').read()


def start_signed_up(env, root, name, login, password, timeout=180):
    """Starts Tolvane with fresh folders past the introduction, opens an
    account in its login window (a fresh client opens on the sign-up form,
    its name field first) and waits until its log says it signed in; the
    process. The deadline is for the whole sign-up (the account's key pair
    is made then) on a machine loaded at twice its cores."""
    # The client's own "signed in" is a trace line; the default level
    # ("log") leaves it out, and the engine's logs go to a file of its own.
    client_env_ = dict(client_env(env, root), VIMO_LOG_LEVEL='*:log,vorn.Application:trace')
    seen = os.path.join(root, 'config', 'tolvane.io')
    os.makedirs(seen, exist_ok=True)
    with open(os.path.join(seen, 'Tolvane.ini'), 'w') as f:
        f.write('[onboarding]\nseen=passed\n')
    os.chmod(os.path.join(seen, 'Tolvane.ini'), 0o600)
    client = subprocess.Popen([TOLVANE], env=client_env_, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + timeout
        while not visible_window(client.pid, env):
            if client.poll() is not None:
                raise RuntimeError('Tolvane ended with %s' % client.returncode)
            if time.monotonic() > deadline:
                raise RuntimeError('Tolvane showed no window')
            time.sleep(0.1)
        window = visible_window(client.pid, env)[0].decode()
        subprocess.run(['xdotool', 'windowactivate', '--sync', window], env=env,
                       stderr=subprocess.DEVNULL)
        for n, text in enumerate((name, login, password)):
            if n:
                subprocess.run(['xdotool', 'key', 'Tab'], env=env)
            subprocess.run(['xdotool', 'type', '--delay', '20', text], env=env)
        subprocess.run(['xdotool', 'key', 'Return'], env=env)
        log = os.path.join(root, 'client.log')
        while not log_holds(log, 'signed in'):
            if time.monotonic() > deadline:
                tail = open(log, errors='replace').read().splitlines()[-15:] \
                    if os.path.exists(log) else []
                raise RuntimeError('the client did not sign in; the end of its log (%s):\n%s' %
                                   (log, '\n'.join(tail)))
            time.sleep(0.2)
        return client
    except BaseException:
        end(client)
        raise


def main():
    for path in (TOLVANE, MINIMAL, DRIVER) + ((BEFORE,) if BEFORE else ()):
        if not os.access(path, os.X_OK):
            sys.exit('build %s first' % path)
    work = tempfile.mkdtemp(prefix='tolvane-client-bench-')
    service = None
    try:
        env = start_display(work)
        service = start_service(work, env)

        # Start-up, alternating.
        ours, peer, before = [], [], []
        for round in range(ROUNDS):
            root = os.path.join(work, 'start-%d' % round)
            runs = [(ours, [TOLVANE], client_env(env, root)), (peer, [MINIMAL], env)]
            if BEFORE:
                runs.append((before, [BEFORE], client_env(env, root + '-before')))
            # Each program starts first, second and last in turn.
            turn = round % len(runs)
            runs = runs[turn:] + runs[:turn]
            for results, command, command_env in runs:
                results.append(first_window(command, command_env))
        print('start to first window (min / median / max), %d rounds, load %.1f:' %
              (ROUNDS, os.getloadavg()[0]))
        print('  Tolvane            %s' % summary(ours))
        if BEFORE:
            print('  Tolvane before     %s' % summary(before))
        print('  minimal Qt widgets %s' % summary(peer))
        print('  ratio of medians   %.2f (goal <= 1.5)' %
              (statistics.median(ours) / statistics.median(peer)))
        if BEFORE:
            print('  before: ratio      %.2f; this build over the one before %.2f' %
                  (statistics.median(before) / statistics.median(peer),
                   statistics.median(ours) / statistics.median(before)))

        # A signed-in client left alone.
        client = start_signed_up(env, os.path.join(work, 'idle'), 'Idle', 'idle@example.com',
                                 'idle-secret')
        minimal = subprocess.Popen([MINIMAL], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            time.sleep(5)
            cpu = [cpu_seconds(client.pid), cpu_seconds(minimal.pid)]
            wall = time.monotonic()
            time.sleep(IDLE)
            wall = time.monotonic() - wall
            used = [cpu_seconds(client.pid) - cpu[0], cpu_seconds(minimal.pid) - cpu[1]]
            print('idle for %d s, signed in, load %.1f:' % (IDLE, os.getloadavg()[0]))
            print('  Tolvane            CPU %.2f %% of a core, resident %.1f MiB' %
                  (100 * used[0] / wall, resident_kib(client.pid) / 1024))
            print('  minimal Qt widgets CPU %.2f %% of a core, resident %.1f MiB' %
                  (100 * used[1] / wall, resident_kib(minimal.pid) / 1024))
        finally:
            end(client, minimal)
    finally:
        clean_up(work, service)


if __name__ == '__main__':
    main()
