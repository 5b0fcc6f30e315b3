"""Looking at one program's windows the way an assistive tool does: the parts
they report on the accessibility bus, found by role, name or text, and waited
for."""
import json
import os
import subprocess
import time

import harness
from harness import Failure

HERE = os.path.dirname(os.path.abspath(__file__))
A11Y = os.path.join(HERE, 'a11y.py')
# Seconds one look may take: the bus answers slowly on a loaded machine.
LOOK_TIMEOUT = 40


class Part(dict):
    """One part of a window: role, name, states, box (x, y, width, height), text."""

    @property
    def centre(self):
        x, y, w, h = self['box']
        return x + w // 2, y + h // 2

    @property
    def showing(self):
        return 'showing' in self['states'] and self['box'] and self['box'][2] > 0

    def words(self):
        return ' '.join(t for t in (self['name'], self['text'] or '') if t)


class Look:
    """What a program showed at one moment; `problem` says why a look found
    nothing to read."""

    def __init__(self, parts, problem=None):
        self.parts = [Part(p) for p in parts]
        self.problem = problem

    def find(self, role=None, name=None, contains=None, window=None, showing=True,
             described=None):
        """Parts with this role (a text or a tuple of them), exactly this name, or
        `contains` in their name or text, or exactly this description (a
        picture's tool tip); by default only those on the screen."""
        found = []
        roles = (role,) if isinstance(role, str) else role
        for part in self.parts:
            if roles and part['role'] not in roles:
                continue
            if name is not None and part['name'] != name:
                continue
            if contains is not None and contains not in part.words():
                continue
            if window is not None and part['window'] != window:
                continue
            if described is not None and part.get('description') != described:
                continue
            if showing and not part.showing:
                continue
            found.append(part)
        return found

    def window(self, title):
        """The index of the shown top-level window with this title, or None."""
        for part in self.parts:
            if part['name'] == title and part['role'] in ('frame', 'window', 'dialog') \
                    and part.showing:
                return part['window']
        return None

    def texts(self):
        """Every name and text on the screen with its part's role, for a failure's
        message; with none on the screen, the windows the program holds and
        their states, which tell a hidden window from one never reported."""
        shown = sorted({'%s "%s"' % (p['role'], p.words()) for p in self.parts
                        if p.showing and p.words()})
        if shown or not self.parts:
            return shown
        windows = {}
        for part in self.parts:
            windows.setdefault(part['window'], part)
        return ['nothing shows of %d parts; the windows: %s' % (len(self.parts), ', '.join(
            '%s "%s" (%s, box %s)' % (w['role'], w['name'], ' '.join(w['states']) or 'no states',
                                      w['box']) for w in windows.values()))]


def look(env, pid):
    """What the program `pid` shows now (an empty look when the bus does not answer,
    with the reason in its `problem`)."""
    stretch = harness.load_stretch()
    limit = LOOK_TIMEOUT * stretch
    try:
        done = subprocess.run([harness.PYTHON, A11Y, str(pid), '%.2f' % stretch], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=limit)
    except subprocess.TimeoutExpired:
        return Look([], 'the accessibility bus gave no answer within %d s' % limit)
    if done.returncode != 0:
        return Look([], 'the look ended with %d: %s' % (
            done.returncode, done.stderr.decode('utf-8', 'replace').strip()[-300:]))
    try:
        return Look(json.loads(done.stdout))
    except ValueError:
        return Look([], 'the look printed no list of parts')


def answer_times(env, pid, count):
    """The seconds each of `count` questions to the program `pid`'s windows
    took, asked one after the other by one assistive tool."""
    limit = LOOK_TIMEOUT * harness.load_stretch()
    done = subprocess.run([harness.PYTHON, A11Y, '--time', str(pid), str(count)], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=limit)
    if done.returncode != 0:
        raise Failure('the questions to the accessibility bus ended with %d: %s' % (
            done.returncode, done.stderr.decode('utf-8', 'replace').strip()[-300:]))
    return json.loads(done.stdout)


def wait_for(env, pid, what, test, timeout, run=None):
    """Looks until `test(look)` gives something true; that value."""
    timeout = harness.patience(timeout)
    end = time.monotonic() + timeout
    last = Look([])
    while True:
        if run is not None:
            run.check_time()
        last = look(env, pid)
        found = test(last)
        if found:
            return found
        if time.monotonic() > end:
            raise Failure('%s did not show within %d s; on the screen: %s%s'
                          % (what, timeout, '; '.join(last.texts())[:1500],
                             ' (%s)' % last.problem if last.problem else ''))
        time.sleep(0.4)
