"""What every case checks at its end: the received tree, final states, stray copies,
working folders and secrets in the logs."""
import html.parser
import os
import random
import re
import shutil
import subprocess
import time
import urllib.parse
import urllib.request

import harness

# Names the engines give the folder of one transaction's records, and the
# one beside it where ended transactions' folders wait for their removal.
TRANSACTIONS_FOLDER = 'transactions'
REMOVING_FOLDER = 'removing'
LOG_NAMES = ('.log', '.stderr', '.stdout')
# What the scheduler logs when a coroutine swallowed its termination.
TERMINATION_SWALLOWED = 'caught its termination and went on'


def make_tree(root, big_size, seed):
    """The files a case sends: a folder with nested folders, an empty file and small
    files, and one large random file. Returns the paths to hand to `send`."""
    rng = random.Random(seed)
    folder = os.path.join(root, 'album')
    for relative, size in (('notes.txt', 1200), ('empty.dat', 0), ('a/one.bin', 70000),
                           ('a/b/two.bin', 5), ('a/b/c/three.txt', 300000),
                           ('z/\u00e9t\u00e9 space.txt', 42)):
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(rng.randbytes(size))
    big = os.path.join(root, 'large.bin')
    with open(big, 'wb') as f:
        left = big_size
        while left:
            n = min(left, 1 << 20)
            f.write(rng.randbytes(n))
            left -= n
    return [folder, big]


def expect_sources_untouched(sources, before):
    if digest_sources(sources) != before:
        raise harness.Failure('the sent files changed on the sender\'s disk')


def digest_tree(root):
    """{relative path: sha256} of every regular file below root (symbolic links refused)."""
    result = {}
    for top, dirs, files in os.walk(root):
        for name in files:
            path = os.path.join(top, name)
            if os.path.islink(path) or not os.path.isfile(path):
                raise harness.Failure('not a regular file in the download folder: %s' % path)
            result[os.path.relpath(path, root)] = harness.sha256_file(path)
    return result


def digest_with_links(root):
    """{relative path: sha256, or 'link:' + its target for a symbolic link} of
    everything below root but folders."""
    result = {}
    for top, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(top, d))]:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, root)
            result[relative] = ('link:' + os.readlink(path) if os.path.islink(path)
                                else harness.sha256_file(path))
    return result


def digest_sources(sources):
    result = {}
    for source in sources:
        name = os.path.basename(source.rstrip('/'))
        if os.path.isdir(source):
            for relative, digest in digest_tree(source).items():
                result[os.path.join(name, relative)] = digest
        else:
            result[name] = harness.sha256_file(source)
    return result


def expect_same_tree(sources, received):
    """Every byte of every file equal, and nothing else in the download folder."""
    want, got = digest_sources(sources), digest_tree(received)
    if want == got:
        return
    missing = sorted(set(want) - set(got))
    extra = sorted(set(got) - set(want))
    differ = sorted(k for k in set(want) & set(got) if want[k] != got[k])
    raise harness.Failure('the received tree differs: missing %s, extra %s, different %s'
                          % (missing[:5], extra[:5], differ[:5]))


def expect_no_damaged_file(sources, received, notes):
    """After a transfer that ended early: every file under a name of the sent tree is
    whole and equal, and nothing else is left (the reception's partial files go with
    it)."""
    want, got = digest_sources(sources), digest_tree(received)
    damaged = sorted(k for k in got if k in want and got[k] != want[k])
    if damaged:
        raise harness.Failure('files of a canceled transfer under their real names are not '
                              'whole: %s' % damaged[:5])
    others = sorted(k for k in got if k not in want)
    if others:
        raise harness.Failure('a canceled transfer left other files in the download folder: '
                              '%s' % ', '.join(others[:4]))
    notes.append('%d whole files of %d stayed' % (len(got), len(want)))


def expect_log_mentions(engine, text, what):
    """The engine's log says `text`: `what` happened."""
    path = os.path.join(engine.logs, 'engine.log')
    found = False
    for name in sorted(os.listdir(engine.logs)):
        if name.startswith('engine.log'):
            with open(os.path.join(engine.logs, name), encoding='utf-8', errors='replace') as f:
                found = found or text in f.read()
    if not found:
        raise harness.Failure('%s: %s, but its log %s never says "%s"'
                              % (engine.name, what, os.path.relpath(path, engine.base), text))


def held_below(engine, folder):
    """What the engine's process holds open below `folder` (a removed file still open
    shows with its old path)."""
    fds = '/proc/%d/fd' % engine.process.pid
    prefix = os.path.realpath(folder) + os.sep
    held = []
    for fd in os.listdir(fds):
        try:
            target = os.readlink(os.path.join(fds, fd))
        except OSError:
            continue
        if target.startswith(prefix) or target == prefix[:-1]:
            held.append(target)
    return held


def expect_no_descriptor(engine, folder, what):
    """Once its transaction ended (`what`), the engine soon holds nothing open in `folder`:
    the room of a removed partial file comes back at once."""
    end = harness.until(20)
    while True:
        held = held_below(engine, folder)
        if not held:
            return
        if time.monotonic() > end:
            raise harness.Failure('%s still holds %s open after %s' % (engine.name, held[:4],
                                                                        what))
        time.sleep(0.2)


# A want of room in the words of the device that lacks it, and of the other side.
ROOM_HERE = re.compile(r'(\d+) bytes are still to come and (\d+) must stay free, but (\d+) bytes '
                       r'are free')
ROOM_THERE = re.compile(r'(\d+) bytes are needed, (\d+) bytes are free')


def expect_room_lacking(text, what):
    """`text` tells a want of room whose sizes say so: more is needed than is free."""
    here, there = ROOM_HERE.search(text or ''), ROOM_THERE.search(text or '')
    if here:
        needed, free = int(here.group(1)) + int(here.group(2)), int(here.group(3))
    elif there:
        needed, free = int(there.group(1)), int(there.group(2))
    else:
        raise harness.Failure('%s does not tell the sizes of a want of room: %r' % (what, text))
    if needed <= free:
        raise harness.Failure('%s says %d bytes are needed and %d free: no want of room'
                              % (what, needed, free))


def expect_terminations_end(engine):
    """Every coroutine the engine terminated (a transfer's end, a cancel, a
    lost peer) ended at once: none swallowed its termination."""
    for name in sorted(os.listdir(engine.logs)):
        if not name.startswith('engine.log') and not name.endswith(LOG_NAMES):
            continue
        path = os.path.join(engine.logs, name)
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                if TERMINATION_SWALLOWED in line:
                    raise harness.Failure('%s: %s says "%s"' % (
                        engine.name, os.path.relpath(path, engine.base),
                        line.rsplit(']', 1)[-1].strip()))


def expect_nothing_received(received):
    got = digest_tree(received)
    if got:
        raise harness.Failure('files in the download folder of a transfer that did not '
                              'happen: %s' % sorted(got)[:5])


def expect_no_stray_copies(engine, sources, notes=None):
    """No copy of a sent file anywhere in the engine's folders outside its
    download folder. An ended transaction's folder that the engine's end
    left in its removing folder (the removal ran past the time the end
    gives it) is no stray copy: the next sign-in removes it. It goes to
    `notes` when given."""
    digests = set(digest_sources(sources).values())
    sizes = {os.path.getsize(p) for p in _files_of(sources)} - {0}
    download = os.path.realpath(engine.download)
    for top, dirs, files in os.walk(engine.base):
        if os.path.realpath(top).startswith(download):
            dirs[:] = []
            continue
        if os.path.basename(top) == REMOVING_FOLDER:
            if dirs and notes is not None:
                notes.append('%s: %d ended folders left for the next sign-in to remove'
                             % (engine.name, len(dirs)))
            dirs[:] = []
            continue
        for name in files:
            path = os.path.join(top, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            if os.path.getsize(path) in sizes and harness.sha256_file(path) in digests:
                raise harness.Failure('%s: a received file outside the download folder: %s'
                                      % (engine.name, os.path.relpath(path, engine.base)))


def _files_of(sources):
    for source in sources:
        if os.path.isdir(source):
            for top, _, files in os.walk(source):
                for name in files:
                    yield os.path.join(top, name)
        else:
            yield source


def leftovers(engine):
    """What is left of the engine's per-transaction working folders: every
    transaction that ended took its folder (snapshot, records, copies, packages,
    archives) with it, so any entry is one."""
    found = []
    for top, dirs, files in os.walk(engine.base):
        if os.path.basename(top) != TRANSACTIONS_FOLDER:
            continue
        dirs[:] = []
        for folder in os.listdir(top):
            path = os.path.join(top, folder)
            inner_files = [os.path.relpath(os.path.join(inner, name), engine.base)
                           for inner, _, names in os.walk(path) for name in names]
            found += inner_files or [os.path.relpath(path, engine.base) + '/']
    return found


def expect_working_folders_empty(engine):
    found = leftovers(engine)
    for top, _, names in os.walk(engine.tmp):
        found += [os.path.relpath(os.path.join(top, n), engine.base) for n in names]
    if found:
        raise harness.Failure('%s: working folders not empty after the end: %s'
                              % (engine.name, found[:6]))


def secret_patterns():
    cookie = harness.WIRE.cookie('session_cookie_name')
    session_key = harness.K('session_id')
    return [
        re.compile(re.escape(cookie) + r'=[^;\s"]{6,}'),
        re.compile('"%s"\\s*:\\s*"[^"]{6,}"' % re.escape(session_key)),
        re.compile(r'-----BEGIN [A-Z ]*PRIVATE KEY-----'),
        re.compile(r'X-Amz-(Signature|Credential|Security-Token)=', re.I),
        re.compile(r'[?&](Signature|AWSAccessKeyId)=[^&\s]{8,}'),
    ]


def log_files(root):
    for top, _, files in os.walk(root):
        for name in files:
            if name.endswith(LOG_NAMES):
                yield os.path.join(top, name)


def expect_no_secrets(run):
    patterns = secret_patterns()
    words = [s for s in run.secrets if s and len(s) >= 6]
    for path in log_files(run.root):
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for word in words:
            if word in text:
                raise harness.Failure('a secret (%s...) in %s' % (word[:3],
                                                                  os.path.relpath(path, run.root)))
        for pattern in patterns:
            found = pattern.search(text)
            if found:
                raise harness.Failure('a secret (%s...) in %s' % (
                    found.group(0)[:18], os.path.relpath(path, run.root)))


# Server statuses of a transaction's record that the Parts give each end.
SERVICE_STATUS = {'finished': (4, 9), 'rejected': (5,), 'canceled': (6,), 'failed': (7,)}


def expect_service_status(service, server_id, state):
    row = service.transaction(server_id)
    if row is None:
        raise harness.Failure('the service has no transaction %s' % server_id)
    if row['status'] not in SERVICE_STATUS[state]:
        raise harness.Failure('the service holds transaction %s with status %s, not %s (%s)'
                              % (server_id, row['status'], SERVICE_STATUS[state], state))


class _Anchors(html.parser.HTMLParser):
    """The targets of a page's links."""

    def __init__(self):
        super().__init__()
        self.targets = []

    def handle_starttag(self, tag, attrs):
        if tag == 'a':
            self.targets += [value for name, value in attrs if name == 'href']


def expect_link_gives(run, address, files):
    """Downloads what a link shares, as a person would: its address opens its page,
    whose one download is the stored object (one file, or an archive of them),
    compared with the files shared."""
    with urllib.request.urlopen(address, timeout=30) as answer:
        page = _Anchors()
        page.feed(answer.read().decode('utf-8'))
    if len(page.targets) != 1:
        raise harness.Failure('the link page at %s offers %d downloads'
                              % (address, len(page.targets)))
    path = os.path.join(run.folder('link-download'), 'object')
    with urllib.request.urlopen(urllib.parse.urljoin(address, page.targets[0]),
                                timeout=60) as answer, open(path, 'wb') as out:
        name = answer.headers.get_filename() or ''
        shutil.copyfileobj(answer, out, 1 << 20)
    if name.endswith('.zip'):
        unpack = run.folder('link-unpacked')
        subprocess.run(['bsdtar', '-xf', path, '-C', unpack], check=True, timeout=60)
        got = sorted(digest_tree(unpack).values())
    else:
        got = [harness.sha256_file(path)]
    if got != sorted(harness.sha256_file(f) for f in files):
        raise harness.Failure('the link gives other bytes than the files shared (%s)' % name)
