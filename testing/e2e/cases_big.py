"""Big jobs on loopback: a folder of a hundred thousand files (TOLVANE_E2E_BIG_FILES;
ten thousand in a build under a sanitizer) received once, whole, with the recipient
killed (SIGKILL) near its end and started again: every file arrives once, byte-equal,
and nothing lands beside the folder as a second copy."""
import os

import checks
from cases import (FINISHED, Road, start_service, incoming, final_pair, finish,
                   signed_in_engines)
from harness import Account

# A build under a sanitizer moves files many times slower, and logs each:
# there the folder holds a tenth as many, which still passes every path.
BIG_FILES = int(os.environ.get('TOLVANE_E2E_BIG_FILES') or (
    '10000' if os.environ.get('TOLVANE_SANITIZE') else '100000'))
# How far the reception is when the recipient is killed.
KILL_AT = 0.9


def make_big_folder(run, count):
    """A folder of `count` small random files (64 to 575 bytes), a thousand to a
    subfolder, as a photo library or a source tree holds them."""
    folder = os.path.join(run.folder('source'), 'big folder')
    for i in range(count):
        sub = os.path.join(folder, 'd%04d' % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(sub)
        with open(os.path.join(sub, 'f%06d' % i), 'wb') as f:
            f.write(os.urandom(64 + i % 512))
    run.sent_sources = [folder]
    run.sent_digest = checks.digest_sources([folder])
    return [folder]


def big_folder_case(run):
    service = start_service(run)
    alice, bob = Account(service, 'alice'), Account(service, 'bob')
    road = Road(run, service, 'loopback', False)
    sender, receiver = signed_in_engines(run, service, road, alice, bob)
    sources = make_big_folder(run, BIG_FILES)
    sid = sender.ok('send', to=bob.login, files=sources, message='big')['id']
    rid, _ = incoming(receiver)
    receiver.ok('accept', id=rid)
    receiver.wait_progress(rid, KILL_AT, 180)
    receiver.kill9()
    receiver.restart()
    run.notes.append('%d files; the recipient was killed at %d%%' % (BIG_FILES, KILL_AT * 100))
    final_pair(sender, sid, receiver, rid, FINISHED, service)
    finish(run, [sender, receiver], sources, receiver)
