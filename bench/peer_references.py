#!/usr/bin/env python3
"""Ours against an rsync daemon and two Syncthing instances on the same data.

Driven by peer_transfer_side_by_side.sh. Every tool moves the same tree
(the folder, one large file, or the small files) from one directory to an
empty one on loopback, in rounds whose order alternates; every copy is
compared byte for byte with its source. Prints each run, then per case the
ratios min / median / max of our rate against each reference's, with CPU
seconds and peak memory of each side.

PEER_BENCH_BEFORE names the engine driver of another build (a copy built
from an earlier commit): it then runs as one more tool, "before", in the
same rounds, and its ratios are printed beside ours.

The references do the same durability work as ours, which syncs every file
it receives: rsync runs with --fsync and Syncthing with its fsync on.
UNSYNCED=1 runs them without (and says so in every line it prints).

The case "sweep" is a size sweep: folders of 1,000, 10,000 and 100,000
files of 4 KiB (and 1,000,000 with BIG=1, in BIG_ROUNDS rounds, 1 by
default), each case "files-N" of its own; it prints files/s, CPU per file
and peak memory of each side per size, and checks the goals. The cases
"file" and "folder" first measure the disk's own sync-write rate (1 GiB
written and synced, three times), the ceiling of a file that must survive
a power cut.
"""
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import xml.etree.ElementTree as ET

CASES = ('folder', 'file', 'small')
SWEEP = (1000, 10000, 100000)
BIG_SWEEP = 1000000
# Seconds the two Syncthing instances get to connect, at their start and
# after each changed share (before the clock starts).
CONNECT_WAIT = 180
# Goals of the size sweep: files/s against each reference at every size,
# CPU per file against rsync's on each side, and the largest size's rate
# against the smallest's.
GOAL_RSYNC, GOAL_SYNCTHING, GOAL_CPU, GOAL_FLAT = 1.5, 4.0, 4.0, 0.7


def synced():
    return os.environ.get('UNSYNCED', '') in ('', '0')


def counted(case):
    """Whether a case is timed in files/s (else in MB/s)."""
    return case == 'small' or case.startswith('files-')


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def tree_digest(root):
    """One digest over every file's relative path and bytes."""
    digest = hashlib.sha256()
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(base, name)
            digest.update(os.path.relpath(path, root).encode() + b'\0')
            with open(path, 'rb') as f:
                while True:
                    chunk = f.read(1 << 20)
                    if not chunk:
                        break
                    digest.update(chunk)
    return digest.hexdigest()


def tree_bytes(root):
    total = count = 0
    for base, _, files in os.walk(root):
        for name in files:
            total += os.path.getsize(os.path.join(base, name))
            count += 1
    return total, count


def warm(root):
    for base, _, files in os.walk(root):
        for name in files:
            with open(os.path.join(base, name), 'rb') as f:
                while f.read(1 << 22):
                    pass


def descendants(pid):
    found = [pid]
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/children') as f:
                for child in f.read().split():
                    found += descendants(int(child))
        except OSError:
            pass
    return found


def proc_usage(pid):
    """CPU seconds (user + system) of a live process and its descendants
    (Syncthing runs its work in a child of its monitor), and the largest
    peak resident MiB among them."""
    ticks = 0
    found = descendants(pid)
    for p in found:
        try:
            with open(f'/proc/{p}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks / os.sysconf('SC_CLK_TCK'), peak_mib(found)


def peak_mib(pids):
    """The largest peak resident MiB (VmHWM) among live processes."""
    peak = 0
    for p in pids:
        try:
            with open(f'/proc/{p}/status') as f:
                for line in f:
                    if line.startswith('VmHWM:'):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
    return peak / 1024


class PeakWatch:
    """Reads the peak resident memory of each watched process tree from the
    processes themselves while they run. The rusage a parent gets from
    wait4 holds the larger of the child's and its image before the exec,
    which is this Python's: it told nothing about rsync's own."""

    def __init__(self, roots):
        self.roots = roots
        self.peaks = {k: 0.0 for k in roots}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while True:
            for key, pid in self.roots.items():
                self.peaks[key] = max(self.peaks[key], peak_mib(descendants_alive(pid)))
            if self._stop.wait(0.02):
                return

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.peaks


def descendants_alive(pid):
    try:
        return descendants(pid)
    except OSError:
        return []


class Run:
    def __init__(self, tool, case, seconds, size, files, equal, sides):
        self.tool, self.case, self.seconds = tool, case, seconds
        self.size, self.files, self.equal, self.sides = size, files, equal, sides

    @property
    def rate(self):
        """MB/s, or files/s for the small files."""
        return (self.files if counted(self.case) else self.size / 1e6) / self.seconds

    def line(self):
        unit = 'files/s' if counted(self.case) else 'MB/s'
        sides = '; '.join(f'{k} {c:.2f} cpu s, {m:.0f} MiB' for k, (c, m) in self.sides.items())
        return (f'{self.tool:9} {self.case:6} {self.seconds:7.2f} s {self.rate:9.1f} {unit}'
                f' ({sides}){"" if self.equal else "  COPY DIFFERS"}')


# ---- ours -----------------------------------------------------------------

def run_ours(tool, data, case, source, name='tolvane', driver=None):
    env = dict(os.environ)
    env.pop('PEER_BENCH_DRIVER', None)
    if driver:
        env['PEER_BENCH_DRIVER'] = driver
    out = subprocess.run([tool, data, case], capture_output=True, text=True, timeout=3600,
                         env=env)
    text = out.stdout
    m = re.search(r'in ([0-9.]+) s', text)
    cpu = re.search(r'sender ([0-9.]+), receiver ([0-9.]+); receiver peak RSS ([0-9.]+) MiB'
                    r'(?:; sender peak RSS ([0-9.]+) MiB)?', text)
    if out.returncode != 0 or not m or not cpu:
        raise RuntimeError(f'{name} {case} failed:\n{text}{out.stderr[-2000:]}')
    size, files = tree_bytes(source)
    sender_peak = float(cpu.group(4)) if cpu.group(4) else float('nan')
    return Run(name, case, float(m.group(1)), size, files, 'NOT byte-equal' not in text,
               {'sender': (float(cpu.group(1)), sender_peak),
                'receiver': (float(cpu.group(2)), float(cpu.group(3)))})


# ---- rsync ----------------------------------------------------------------

def run_rsync(source, work):
    module = os.path.join(work, 'module')
    os.makedirs(module)
    conf = os.path.join(work, 'rsyncd.conf')
    # uid and gid of the one running it: a daemon started as root would
    # otherwise drop to nobody and fail to write the module.
    with open(conf, 'w') as f:
        f.write(f'use chroot = no\npid file = {work}/rsyncd.pid\nuid = {os.getuid()}\n'
                f'gid = {os.getgid()}\n[bench]\n  path = {module}\n  read only = no\n')
    port = free_port()
    daemon = subprocess.Popen(['rsync', '--daemon', '--no-detach', f'--config={conf}',
                               f'--port={port}', '--address=127.0.0.1'])
    try:
        for _ in range(100):
            try:
                socket.create_connection(('127.0.0.1', port), 0.1).close()
                break
            except OSError:
                time.sleep(0.05)
        start = time.monotonic()
        client = subprocess.Popen(['rsync', '-a', '--whole-file'] +
                                  (['--fsync'] if synced() else []) +
                                  [source.rstrip('/') + '/', f'rsync://127.0.0.1:{port}/bench/'])
        watch = PeakWatch({'sender': client.pid, 'receiver': daemon.pid})
        _, status, usage = os.wait4(client.pid, 0)
        seconds = time.monotonic() - start
        peaks = watch.stop()
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f'rsync exited with {os.waitstatus_to_exitcode(status)}')
        sender = (usage.ru_utime + usage.ru_stime, peaks['sender'])
    finally:
        daemon.send_signal(signal.SIGTERM)
        _, _, dusage = os.wait4(daemon.pid, 0)
    # The daemon forks a child per connection; its children's CPU is
    # counted in its rusage, their memory was read while they ran.
    receiver = (dusage.ru_utime + dusage.ru_stime, peaks['receiver'])
    return seconds, module, {'sender': sender, 'receiver': receiver}


# ---- Syncthing ------------------------------------------------------------

class Syncthing:
    """One instance with a home of its own, on loopback only."""

    def __init__(self, home):
        self.home = home
        subprocess.run(['syncthing', 'generate', f'--home={home}', '--no-default-folder',
                        '--skip-port-probing'], check=True, capture_output=True)
        self.device = subprocess.run(['syncthing', 'serve', f'--home={home}', '--device-id'],
                                     check=True, capture_output=True, text=True).stdout.strip()
        self.gui_port, self.port = free_port(), free_port()
        self.process = None

    def configure(self, peer):
        path = os.path.join(self.home, 'config.xml')
        tree = ET.parse(path)
        root = tree.getroot()
        gui = root.find('gui')
        gui.find('address').text = f'127.0.0.1:{self.gui_port}'
        self.key = gui.find('apikey').text
        options = root.find('options')
        for name in ('listenAddress',):
            for e in options.findall(name):
                options.remove(e)
        ET.SubElement(options, 'listenAddress').text = f'tcp://127.0.0.1:{self.port}'
        values = {'globalAnnounceEnabled': 'false', 'localAnnounceEnabled': 'false',
                  'relaysEnabled': 'false', 'natEnabled': 'false', 'startBrowser': 'false',
                  'crashReportingEnabled': 'false', 'urAccepted': '-1',
                  'autoUpgradeIntervalH': '0', 'stunKeepaliveStartS': '0',
                  'setLowPriority': 'false',
                  # The two redial each other after a changed share: at once,
                  # not after the default minute.
                  'reconnectionIntervalS': '1'}
        for name, value in values.items():
            e = options.find(name)
            if e is None:
                e = ET.SubElement(options, name)
            e.text = value
        device = ET.SubElement(root, 'device', id=peer.device, name='peer', compression='never',
                               introducer='false', skipIntroductionRemovals='false',
                               introducedBy='')
        ET.SubElement(device, 'address').text = f'tcp://127.0.0.1:{peer.port}'
        ET.SubElement(device, 'autoAcceptFolders').text = 'false'
        tree.write(path)

    def start(self):
        env = dict(os.environ, STNOUPGRADE='1', STNODEFAULTFOLDER='1')
        self.process = subprocess.Popen(
            ['syncthing', 'serve', f'--home={self.home}', '--no-browser', '--no-restart',
             '--no-upgrade'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(300):
            try:
                self.rest('GET', '/rest/system/ping')
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError('syncthing did not start')

    def rest(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f'http://127.0.0.1:{self.gui_port}{path}', data=data,
                                         method=method, headers={'X-API-Key': self.key,
                                                                 'Content-Type': 'application/json'})
        with urllib.request.urlopen(request, timeout=10) as answer:
            text = answer.read()
        return json.loads(text) if text.strip() else None

    def connected(self, peer):
        state = self.rest('GET', '/rest/system/connections')['connections']
        return state.get(peer.device, {}).get('connected', False)

    def folder(self, folder_id, path, kind, peer, paused=False):
        self.rest('POST', '/rest/config/folders', {
            'id': folder_id, 'label': folder_id, 'path': path, 'type': kind,
            'devices': [{'deviceID': self.device}, {'deviceID': peer.device}],
            'fsWatcherEnabled': False, 'rescanIntervalS': 3600, 'disableFsync': not synced(),
            'paused': paused})

    def wait_connected(self, peer):
        deadline = time.monotonic() + CONNECT_WAIT
        while time.monotonic() < deadline:
            if self.connected(peer) and peer.connected(self):
                return
            time.sleep(0.05)
        raise RuntimeError('the two syncthing instances did not connect within %d s'
                           % CONNECT_WAIT)

    def status(self, folder_id):
        return self.rest('GET', f'/rest/db/status?folder={folder_id}')

    def stop(self):
        if not self.process:
            return None
        try:
            self.rest('POST', '/rest/system/shutdown')
        except OSError:
            self.process.terminate()
        _, _, usage = os.wait4(self.process.pid, 0)
        self.process = None
        return usage


def run_syncthing(pair, source, work, round_number):
    # The sender's folder marker goes into the source: removed after the
    # run, even one cut short, so that no other tool meets it.
    marker = os.path.join(source, '.stfolder')
    had_marker = os.path.exists(marker)
    try:
        return sync_once(pair, source, work, round_number)
    finally:
        if not had_marker:
            shutil.rmtree(marker, ignore_errors=True)


def sync_once(pair, source, work, round_number):
    sender, receiver = pair
    folder_id = f'bench{round_number}-{os.getpid()}'
    target = os.path.join(work, 'copy')
    os.makedirs(target)
    size, _ = tree_bytes(source)
    before = {k: proc_usage(p.process.pid)[0] for k, p in (('sender', sender),
                                                            ('receiver', receiver))}
    receiver.folder(folder_id, target, 'receiveonly', sender)
    for _ in range(600):
        if receiver.status(folder_id).get('state') == 'idle':
            break
        time.sleep(0.05)
    # A changed folder share makes Syncthing reconnect the two, with a
    # back-off: the sender's folder is added paused, and the clock starts
    # once they are connected again, when it is resumed (its scan is timed).
    sender.folder(folder_id, source, 'sendonly', receiver, paused=True)
    time.sleep(0.5)
    sender.wait_connected(receiver)
    start = time.monotonic()
    sender.rest('PATCH', f'/rest/config/folders/{folder_id}', {'paused': False})
    deadline = start + 3600
    while time.monotonic() < deadline:
        s = receiver.status(folder_id)
        # Syncthing counts a directory as 128 bytes: its global size is
        # the files' bytes and those.
        if (s.get('state') == 'idle' and s.get('needBytes', 1) == 0
                and s.get('needFiles', 1) == 0 and s.get('globalBytes', 0) >= size
                and s.get('inSyncBytes') == s.get('globalBytes')):
            break
        time.sleep(0.05)
    else:
        raise RuntimeError('syncthing did not finish')
    seconds = time.monotonic() - start
    sides = {}
    for k, p in (('sender', sender), ('receiver', receiver)):
        cpu, peak = proc_usage(p.process.pid)
        sides[k] = (cpu - before[k], peak)
    for p in (sender, receiver):
        p.rest('DELETE', f'/rest/config/folders/{folder_id}')
    return seconds, target, sides


def start_syncthing(work):
    a = Syncthing(os.path.join(work, 'st-sender'))
    b = Syncthing(os.path.join(work, 'st-receiver'))
    a.configure(b)
    b.configure(a)
    a.start()
    b.start()
    a.wait_connected(b)
    return a, b


# ---- the rounds -----------------------------------------------------------

def expand(cases):
    """The cases asked for, "sweep" spelled out as its sizes."""
    out = []
    for case in cases:
        if case == 'sweep':
            sizes = SWEEP + ((BIG_SWEEP,) if os.environ.get('BIG', '') not in ('', '0') else ())
            out += [f'files-{n}' for n in sizes]
        else:
            out.append(case)
    return out


def case_rounds(case, rounds):
    if case == f'files-{BIG_SWEEP}':
        return int(os.environ.get('BIG_ROUNDS', '1'))
    return rounds


def disk_sync_rate(data, scratch):
    """MB/s of 1 GiB already in the page cache written and synced
    (dd conv=fdatasync), three times: min, median, max."""
    source = os.path.join(data, 'one', 'large')
    rates = []
    for _ in range(3):
        target = os.path.join(scratch, 'dd-check')
        subprocess.run(['cat', source], check=True, stdout=subprocess.DEVNULL)
        start = time.monotonic()
        subprocess.run(['dd', f'if={source}', f'of={target}', 'bs=1M', 'count=1024',
                        'conv=fdatasync', 'status=none'], check=True)
        rates.append((1 << 30) / 1e6 / (time.monotonic() - start))
        os.remove(target)
    rates.sort()
    return rates[0], statistics.median(rates), rates[-1]


def prepare(tool, data, case):
    """Our tool makes the data when it is missing."""
    command = [tool, data, 'prepare'] + ([case] if case.startswith('files-') else [])
    subprocess.run(command, check=True, capture_output=True)


def source_of(case, data, scratch):
    if case.startswith('files-'):
        return os.path.join(data, case, 'files')
    if case == 'file':
        return os.path.join(data, 'one')
    if case == 'small':
        return os.path.join(data, 'small')
    # The folder is the big files and the small ones, not `one`.
    source = os.path.join(scratch, 'folder')
    if not os.path.exists(source):
        os.makedirs(source)
        for part in ('big', 'small'):
            os.makedirs(os.path.join(source, part))
            for name in os.listdir(os.path.join(data, part)):
                os.link(os.path.join(data, part, name), os.path.join(source, part, name))
    return source


def median_side(runs, side, index):
    return statistics.median(r.sides[side][index] for r in runs)


def print_sweep(runs, cases):
    """Per size: files/s, CPU µs per file and peak MiB of each side, for each
    tool; then the goals, met or missed."""
    sizes = [c for c in cases if c.startswith('files-')]
    if not sizes:
        return True
    print('\n== size sweep: files/s; CPU µs per file sender / receiver; peak MiB sender / receiver')
    medians = {}
    for case in sizes:
        for tool in ('tolvane', 'before', 'rsync', 'syncthing'):
            mine = [r for r in runs if r.tool == tool and r.case == case]
            if not mine:
                continue
            files = mine[0].files
            rate = statistics.median(r.rate for r in mine)
            cpu = {k: median_side(mine, k, 0) / files * 1e6 for k in ('sender', 'receiver')}
            peak = {k: max(r.sides[k][1] for r in mine) for k in ('sender', 'receiver')}
            medians[(tool, case)] = (rate, cpu)
            print(f'{case:14} {tool:9} {rate:9.0f} files/s; cpu {cpu["sender"]:6.0f} / '
                  f'{cpu["receiver"]:6.0f} µs; peak {peak["sender"]:5.0f} / '
                  f'{peak["receiver"]:5.0f} MiB ({len(mine)} rounds)')
    print('\n== goals of the sweep')
    met = True

    def goal(text, value, want, at_least=True):
        nonlocal met
        ok = value >= want if at_least else value <= want
        met = met and ok
        print(f'{"met   " if ok else "MISSED"} {text}: {value:.2f} ({"≥" if at_least else "≤"} {want})')

    for case in sizes:
        ours = medians.get(('tolvane', case))
        if not ours:
            continue
        for ref, want in (('rsync', GOAL_RSYNC), ('syncthing', GOAL_SYNCTHING)):
            theirs = medians.get((ref, case))
            if theirs:
                goal(f'{case} files/s against {ref}', ours[0] / theirs[0], want)
        rsync = medians.get(('rsync', case))
        if rsync:
            for side in ('sender', 'receiver'):
                goal(f'{case} {side} CPU per file against rsync', ours[1][side] / rsync[1][side],
                     GOAL_CPU, at_least=False)
    first, last = medians.get(('tolvane', sizes[0])), medians.get(('tolvane', sizes[-1]))
    if first and last and len(sizes) > 1:
        goal(f'files/s at {sizes[-1]} against {sizes[0]}', last[0] / first[0], GOAL_FLAT)
    return met


def main():
    # A stopped run still stops the Syncthing instances it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    tool, data = sys.argv[1], sys.argv[2]
    rounds = int(os.environ.get('ROUNDS', '5'))
    cases = expand(os.environ.get('CASES', ' '.join(CASES)).split())
    # REFERENCES picks among the references (an A/B of two builds of ours
    # may leave them out).
    references = os.environ.get('REFERENCES', 'rsync syncthing').split()
    have_rsync = 'rsync' in references and shutil.which('rsync') is not None
    have_syncthing = 'syncthing' in references and shutil.which('syncthing') is not None
    before = os.environ.get('PEER_BENCH_BEFORE')
    scratch = tempfile.mkdtemp(prefix='peer-references-')
    print('load at the start: %.1f %.1f %.1f' % os.getloadavg(), flush=True)
    print('references: ' + ('synced like ours (rsync --fsync, Syncthing with fsync)' if synced()
                            else 'UNSYNCED (rsync without --fsync, Syncthing with disableFsync): '
                                 'they do less durability work than ours'), flush=True)
    syncthing = None
    runs = []
    disk = None
    try:
        if have_syncthing:
            syncthing = start_syncthing(os.path.join(scratch, 'syncthing'))
        for case in cases:
            prepare(tool, data, case)
        if {'file', 'folder'} & set(cases):
            disk = disk_sync_rate(data, scratch)
            print('disk sync-write rate (1 GiB, dd conv=fdatasync, 3 times): '
                  '%.0f / %.0f / %.0f MB/s' % disk, flush=True)
        tools = ['tolvane'] + (['before'] if before else []) + \
                (['rsync'] if have_rsync else []) + \
                (['syncthing'] if have_syncthing else [])
        for case in cases:
            source = source_of(case, data, scratch)
            expected = tree_digest(source)
            for r in range(case_rounds(case, rounds)):
                order = tools if r % 2 == 0 else list(reversed(tools))
                for name in order:
                    warm(source)
                    work = tempfile.mkdtemp(dir=scratch)
                    try:
                        if name == 'tolvane':
                            run = run_ours(tool, data, case, source)
                        elif name == 'before':
                            run = run_ours(tool, data, case, source, 'before', before)
                        else:
                            if name == 'rsync':
                                seconds, copy, sides = run_rsync(source, work)
                            else:
                                seconds, copy, sides = run_syncthing(syncthing, source, work, len(runs))
                            size, files = tree_bytes(source)
                            run = Run(name, case, seconds, size, files,
                                      tree_digest(copy) == expected, sides)
                    finally:
                        shutil.rmtree(work, ignore_errors=True)
                    runs.append(run)
                    print(f'round {r + 1}: {run.line()} [load {os.getloadavg()[0]:.1f}]', flush=True)
    finally:
        if syncthing:
            for p in syncthing:
                p.stop()
        shutil.rmtree(scratch, ignore_errors=True)

    print('load at the end: %.1f %.1f %.1f' % os.getloadavg())
    print('\n== ratios of our rate to each reference, round by round: min / median / max')
    ok = True
    for case in cases:
        ok = ok and all(r.equal for r in runs if r.case == case)
        for mine in ('tolvane', 'before') if before else ('tolvane',):
            ours = [r for r in runs if r.tool == mine and r.case == case]
            for ref in ('before', 'rsync', 'syncthing'):
                if ref == mine or (ref == 'before' and not before):
                    continue
                theirs = [r for r in runs if r.tool == ref and r.case == case]
                if not theirs:
                    print(f'{case:6} against {ref}: not installed or not chosen')
                    continue
                ratios = sorted(a.rate / b.rate for a, b in zip(ours, theirs))
                label = '' if mine == 'tolvane' else f'({mine}) '
                print(f'{case:6} {label}against {ref:9}: {ratios[0]:.2f} / '
                      f'{statistics.median(ratios):.2f} / {ratios[-1]:.2f}x')
        for tool_name in ('tolvane', 'before', 'rsync', 'syncthing'):
            mine = [r for r in runs if r.tool == tool_name and r.case == case]
            if not mine:
                continue
            rates = sorted(r.rate for r in mine)
            sides = '; '.join(
                f'{k} cpu {median_side(mine, k, 0):.2f} s, peak '
                f'{max(r.sides[k][1] for r in mine):.0f} MiB' for k in ('sender', 'receiver'))
            share = ''
            if disk and not counted(case):
                share = f', {statistics.median(rates) / disk[1]:.2f} of the disk\'s sync-write rate'
            print(f'  {tool_name:9} median {statistics.median(rates):.1f} '
                  f'{"files/s" if counted(case) else "MB/s"} ({sides}){share}')
    print_sweep(runs, cases)
    if not ok:
        print('a copy differs from its source')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
