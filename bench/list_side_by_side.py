#!/usr/bin/python3
"""A signed-in desktop client holding a thousand transfers in its list.

Runs on a virtual X server (scripts/virtual-display) with the local
service: Tolvane signs in as Rita, and a test driver signed in as Sam
offers her COUNT transfers of one small file, SPREAD seconds apart in
all (0: as fast as the driver sends). The hub and the tray panel's list
take every offer as it comes. Printed: Rita's client's resident memory
before the offers, its peak (VmHWM) and resident memory once every offer
is listed, and its CPU over IDLE seconds left alone afterwards, in % of
one core; the load average with each. ROUNDS runs it that many times,
each with a fresh service, display and client, and ends with min / median /
max of each figure. Goals: peak at most 200 MiB, idle below 1 % of a core.
The idle CPU is also split by the client's threads (by name), and
PERF_IDLE=FILE records the idle window with `perf record -g` into FILE
(FILE.N for round N).

    bench/list_side_by_side.py [build-dir]     COUNT (1000), SPREAD (0), IDLE (60), ROUNDS (1)
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from client_side_by_side import (DRIVER, TICKS, TOLVANE, clean_up, cpu_seconds, end, register,
                                 start_display, start_service, start_signed_up)

COUNT = int(os.environ.get('COUNT', '1000'))
SPREAD = float(os.environ.get('SPREAD', '0'))
IDLE = int(os.environ.get('IDLE', '60'))
ROUNDS = int(os.environ.get('ROUNDS', '1'))
PERF_IDLE = os.environ.get('PERF_IDLE', '')


def memory_kib(pid, field):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    return 0


def thread_seconds(pid):
    """CPU seconds of each of the process's threads, summed by thread name."""
    by_name = {}
    for task in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/stat' % (pid, task)) as f:
                head, tail = f.read().rsplit(')', 1)
        except OSError:
            continue
        name = head.split('(', 1)[1]
        fields = tail.split()
        by_name[name] = by_name.get(name, 0) + (int(fields[11]) + int(fields[12])) / TICKS
    return by_name


def load():
    return '%.1f' % os.getloadavg()[0]


def offer_all(env, home, to, path):
    """Sends COUNT offers of `path` to `to` from a driver; the driver, kept
    running so that its offers stay open."""
    driver = subprocess.Popen([DRIVER], env=dict(env, TOLVANE_HOME_DIRECTORY=home),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)

    def ask(command):
        driver.stdin.write(json.dumps(command) + '\n')
        driver.stdin.flush()
        while True:
            line = driver.stdout.readline()
            if not line:
                raise RuntimeError('the driver ended')
            answer = json.loads(line)
            if answer.get('reply') == command['op']:
                if answer['status'] != 0:
                    raise RuntimeError('%s failed: %s' % (command['op'], answer))
                return answer

    ask({'op': 'login', 'login': 'sam@example.com', 'password': 'sam-secret'})
    for n in range(COUNT):
        ask({'op': 'send', 'to': to, 'files': [path], 'message': ''})
        if SPREAD:
            time.sleep(SPREAD / COUNT)
    return driver


def one_round(number):
    """One client offered COUNT transfers; its figures (MiB, MiB, MiB, %)."""
    work = tempfile.mkdtemp(prefix='tolvane-list-bench-')
    service = driver = client = None
    try:
        env = start_display(work)
        service = start_service(work, env)
        register(env, os.path.join(work, 'sam'), 'Sam', 'sam@example.com', 'sam-secret')
        client = start_signed_up(env, os.path.join(work, 'rita'), 'Rita', 'rita@example.com',
                                 'rita-secret')
        time.sleep(5)
        before = memory_kib(client.pid, 'VmRSS') / 1024
        print('before the offers (load %s): resident %.1f MiB, peak %.1f MiB' %
              (load(), before, memory_kib(client.pid, 'VmHWM') / 1024))
        path = os.path.join(work, 'small.bin')
        with open(path, 'wb') as f:
            f.write(os.urandom(4096))
        start = time.monotonic()
        driver = offer_all(env, os.path.join(work, 'sam'), 'rita@example.com', path)
        sent = time.monotonic() - start
        print('%d offers sent in %.1f s (load %s)' % (COUNT, sent, load()))
        time.sleep(10)
        after = memory_kib(client.pid, 'VmRSS') / 1024
        print('after the offers (load %s): resident %.1f MiB, peak %.1f MiB' %
              (load(), after, memory_kib(client.pid, 'VmHWM') / 1024))
        perf = None
        if PERF_IDLE:
            target = PERF_IDLE if ROUNDS == 1 else '%s.%d' % (PERF_IDLE, number)
            perf = subprocess.Popen(['perf', 'record', '-g', '-o', target, '-p', str(client.pid),
                                     '--', 'sleep', str(IDLE)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        threads = thread_seconds(client.pid)
        cpu = cpu_seconds(client.pid)
        wall = time.monotonic()
        time.sleep(IDLE)
        wall = time.monotonic() - wall
        used = cpu_seconds(client.pid) - cpu
        idle = 100 * used / wall
        after_threads = thread_seconds(client.pid)
        shares = sorted(((after_threads[n] - threads.get(n, 0), n) for n in after_threads),
                        reverse=True)
        print('  idle CPU by thread: ' + (', '.join(
            '%s %.2f %%' % (n, 100 * used_by / wall) for used_by, n in shares if used_by > 0)
            or 'none counted (a tick is %.2f %% of the window)' % (100 / TICKS / wall)))
        if perf:
            perf.wait()
        peak = memory_kib(client.pid, 'VmHWM') / 1024
        print('idle for %d s with %d transfers listed (load %s): CPU %.2f %% of a core, '
              'resident %.1f MiB, peak %.1f MiB' %
              (IDLE, COUNT, load(), idle, memory_kib(client.pid, 'VmRSS') / 1024, peak))
        return before, after, peak, idle
    finally:
        end(driver, client)
        clean_up(work, service)


def main():
    for path in (TOLVANE, DRIVER):
        if not os.access(path, os.X_OK):
            sys.exit('build %s first' % path)
    rounds = []
    loads = []
    for n in range(ROUNDS):
        if ROUNDS > 1:
            print('round %d of %d' % (n + 1, ROUNDS))
        loads.append(os.getloadavg()[0])
        rounds.append(one_round(n + 1))
        loads.append(os.getloadavg()[0])
    if ROUNDS > 1:
        print('%d rounds of %d offers, load %.1f-%.1f (min / median / max):' %
              (ROUNDS, COUNT, min(loads), max(loads)))
        names = ('resident before', 'resident after the offers', 'peak', 'idle CPU (% of a core)')
        for name, values in zip(names, zip(*rounds)):
            shown = '%.2f' if name.startswith('idle') else '%.1f'
            print(('  %-26s ' + ' / '.join([shown] * 3)) %
                  (name, min(values), statistics.median(values), max(values)))


if __name__ == '__main__':
    main()
