"""What every other case stands on, checked without an engine: the service and
its restart, the namespaces' forwarders, the cut relay and the log checks."""
import subprocess

import checks
import harness
import netns
from cases import start_service
from harness import Account, Failure


def reach_case(run):
    """What every other case stands on, without an engine: the service starts and
    restarts on the same ports, accounts open, a namespace with no route of its own
    reaches the service's API, notification channel and relay through the forwarder,
    a cut closes the relay's connections, and the log checks find a planted secret."""
    service = start_service(run)
    alice = Account(service, 'alice')
    hosts = netns.Hosts(run)
    ns = hosts.host('a')
    relay = service.ready.get('relay_port')
    hosts.forward(ns, service.ports, cut_ports=[relay] if relay else [])
    probe = (
        'import socket, sys\n'
        'for port in sys.argv[1:]:\n'
        '    socket.create_connection(("127.0.0.1", int(port)), timeout=5).close()\n')
    for attempt in ('before', 'after'):
        done = subprocess.run(['ip', 'netns', 'exec', ns, harness.PYTHON, '-c', probe]
                              + [str(p) for p in service.ports], timeout=60,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            raise Failure('the namespace does not reach the service %s its restart: %s'
                          % (attempt, done.stdout))
        if attempt == 'before':
            service.restart(pause=0.5)
    status, answer, _ = harness.http_json('GET', service.api + harness.WIRE.build_path(
        'user_by_key_path', alice.login))
    if status == 200 and alice.user_id not in str(answer):
        raise Failure('the restarted service lost the account: %s' % answer)
    if relay:
        hosts.cut(ns, True)
        held = subprocess.run(
            ['ip', 'netns', 'exec', ns, harness.PYTHON, '-c',
             'import socket,sys\ns=socket.create_connection(("127.0.0.1",%d),timeout=5)\n'
             's.settimeout(5)\nsys.exit(0 if s.recv(1)==b"" else 1)' % relay],
            timeout=60, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if held.returncode != 0:
            raise Failure('a cut relay still holds connections: %s' % held.stdout)
        hosts.cut(ns, False)
    checks.expect_no_secrets(run)
    with open(run.path('planted', 'engine.log'), 'w') as f:
        f.write('Cookie: %s=abcdefgh12\n' % harness.WIRE.cookie('session_cookie_name'))
    try:
        checks.expect_no_secrets(run)
    except Failure:
        pass
    else:
        raise Failure('the log check missed a planted session cookie')
