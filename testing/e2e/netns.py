"""Network namespaces for the cases: hosts joined by a link, hosts without a route
between them, a rate limit so a transfer lasts long enough to be cut, and a
forwarder (nsfwd.py) through which every namespace reaches the services on the
host's loopback at their usual ports."""
import os
import subprocess
import threading

import harness

# Bytes per second of every link and loopback inside the engines' namespaces.
RATE = '48mbit'
_probe_lock = threading.Lock()
_probe_result = None
_serial = [0]


def ip(*args, check=True):
    result = subprocess.run(['ip'] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, timeout=30)
    if check and result.returncode != 0:
        raise harness.Failure('ip %s: %s' % (' '.join(args), result.stderr.strip()))
    return result


def available():
    """None when namespaces can be made here, else why not."""
    global _probe_result
    with _probe_lock:
        if _probe_result is None:
            name = 'e2eprobe%d' % os.getpid()
            try:
                made = ip('netns', 'add', name, check=False)
                if made.returncode != 0:
                    _probe_result = 'network namespaces cannot be made here (%s)' % (
                        made.stderr.strip() or 'ip netns add failed')
                else:
                    ip('netns', 'del', name, check=False)
                    _probe_result = ''
            except (OSError, subprocess.SubprocessError) as error:
                _probe_result = 'network namespaces cannot be made here (%s)' % error
        return _probe_result or None


def require():
    reason = available()
    if reason:
        raise harness.Skip(reason)


class Hosts:
    """The namespaces of one case; removed when the case's run closes."""

    def __init__(self, run):
        require()
        with _probe_lock:
            _serial[0] += 1
            self.tag = 'e%dn%d' % (os.getpid(), _serial[0])
        self.run = run
        self.forwarders = {}

    def host(self, letter):
        """A namespace with its loopback up and rate-limited; its name."""
        name = '%s%s' % (self.tag, letter)
        ip('netns', 'add', name)
        self.run.undo.append(lambda: ip('netns', 'del', name, check=False))
        ip('-n', name, 'link', 'set', 'lo', 'mtu', '16384')
        ip('-n', name, 'link', 'set', 'lo', 'up')
        self.limit(name, 'lo')
        return name

    def limit(self, namespace, device):
        subprocess.run(['ip', 'netns', 'exec', namespace, 'tc', 'qdisc', 'add', 'dev', device,
                        'root', 'tbf', 'rate', RATE, 'burst', '256kb', 'latency', '200ms'],
                       check=True, stdout=subprocess.DEVNULL, timeout=30)

    def link(self, a, address_a, b, address_b, tag='x'):
        """A veth pair between namespaces a and b; the two device names."""
        da, db = '%s%sa' % (self.tag, tag), '%s%sb' % (self.tag, tag)
        ip('link', 'add', da, 'type', 'veth', 'peer', 'name', db)
        ip('link', 'set', da, 'netns', a)
        ip('link', 'set', db, 'netns', b)
        ip('-n', a, 'addr', 'add', address_a, 'dev', da)
        ip('-n', b, 'addr', 'add', address_b, 'dev', db)
        ip('-n', a, 'link', 'set', da, 'up')
        ip('-n', b, 'link', 'set', db, 'up')
        self.limit(a, da)
        self.limit(b, db)
        return da, db

    def set_link(self, namespace, device, up):
        ip('-n', namespace, 'link', 'set', device, 'up' if up else 'down')

    def forward(self, namespace, ports, cut_ports=()):
        """Starts the forwarder that shows `ports` of the host's loopback inside `namespace`."""
        argv = [harness.PYTHON, os.path.join(harness.HERE, 'nsfwd.py'), namespace,
                ','.join(str(p) for p in ports)]
        if cut_ports:
            argv += ['--cut', ','.join(str(p) for p in cut_ports)]
        process = self.run.spawn(argv, stdout=subprocess.PIPE,
                                 log=self.run.path('net', 'forward-%s.log' % namespace))
        line = harness.read_line(process.stdout, harness.patience(harness.START_TIMEOUT))
        if line.strip() != 'forwarding':
            raise harness.Failure('the forwarder into %s did not start: %r (%s)' % (
                namespace, line, harness.tail(self.run.path('net', 'forward-%s.log'
                                                             % namespace))))
        self.forwarders[namespace] = process
        return process

    def silence(self, namespace, remote):
        """The TCP connections of `namespace` to the address `remote` so far carry nothing
        more either way, and their end here leaves no word (no close, no reset) when its
        process dies: the far end keeps them open. New connections go through. The local
        ports silenced."""
        listed = subprocess.run(['ip', 'netns', 'exec', namespace, 'ss', '-Htn', 'state',
                                 'established', 'dst', remote], stdout=subprocess.PIPE,
                                universal_newlines=True, check=True, timeout=30).stdout
        ports = [line.split()[2].rsplit(':', 1)[1] for line in listed.splitlines()
                 if line.strip()]
        nft = ['ip', 'netns', 'exec', namespace, 'nft']
        commands = [['add', 'table', 'inet', 'silence'],
                    ['add', 'chain', 'inet', 'silence', 'in',
                     '{ type filter hook input priority 0 ; }'],
                    ['add', 'chain', 'inet', 'silence', 'out',
                     '{ type filter hook output priority 0 ; }']]
        for port in ports:
            commands.append(['add', 'rule', 'inet', 'silence', 'in', 'tcp', 'dport', port,
                             'drop'])
            commands.append(['add', 'rule', 'inet', 'silence', 'out', 'tcp', 'sport', port,
                             'drop'])
        for command in commands:
            subprocess.run(nft + command, check=True, stdout=subprocess.DEVNULL, timeout=30)
        return ports

    def freeze(self, namespace):
        """Freezes the connections forwarded so far on the forwarder's cut ports: they stay
        open and carry nothing more; new ones are forwarded as usual."""
        import signal
        self.forwarders[namespace].send_signal(signal.SIGHUP)

    def cut(self, namespace, on=True):
        """Cuts (or mends) the forwarded connections on the forwarder's cut ports."""
        import signal
        self.forwarders[namespace].send_signal(signal.SIGUSR1 if on else signal.SIGUSR2)
