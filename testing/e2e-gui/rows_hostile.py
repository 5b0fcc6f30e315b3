"""The rows of a peer whose texts are hostile. One: markup, a picture on the
receiver's disk, a right-to-left override, line breaks and ten thousand
characters in the sender's name, markup in the file's name and the message.
Every text the client shows of them, read through the accessibility bus, is
the literal text or its elided form; no picture named in them is opened;
every popup fits on the screen. Two: direction controls, invisible
characters and a line break in the sender's name and the file's: each shows
as its mark, the file under the name it lands under on disk."""
import os
import threading
import time
import unicodedata

import flows
import harness
import rows
import rows_sending as sending
from harness import Failure

RLO = '\u202e'
PDI = '\u2069'
ISOLATES = '\u2066\u2067\u2068\u2069'
LINE_BREAKS = '\n\r\x0b\x0c\x85\u2028\u2029'
# What the engine replaces by '-' in a received name: these, and every
# direction control.
NOT_IN_RECEIVED_NAMES = ':*?"<>|'
DIRECTION_CONTROLS = '\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069\u200e\u200f\u061c'
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 800
NAME_LENGTH = 10000


def hostile_name(picture):
    """Markup, a right-to-left override and a line break early (an elided form
    keeps them), a picture of the receiver's disk, then words up to 10,000
    characters."""
    head = ('<b>Eve</b>\n<font color=red size=20>Big</font> %sevil <a href="http://example.com/">'
            'link</a> <img src=%s> ' % (RLO, picture))
    words = ' '.join('word%d' % i for i in range(NAME_LENGTH // 5))
    return (head + words)[:NAME_LENGTH - 4] + ' end'


# A file's name holds no '/': its markup leaves its elements open. The
# receiver is shown the name it saves it under, its '<' and '>' replaced.
FILE_NAME = '<h1>Head<font color=red size=20>big <b>bold %sfdp.txt' % RLO
FILE_MARKER = 'Head-font'

MESSAGE = '<b>look</b> <img src=x.png>'


class PictureWatch:
    """A pipe where the texts name a picture. A thread opens it for writing
    without waiting, which succeeds only while something holds it open for
    reading: whatever opens it to read (a label loading the picture) waits in
    that open until a writer comes, so it cannot go unseen."""

    def __init__(self, path):
        os.mkfifo(path, 0o644)
        self.path = path
        self.opened = False
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while not self._stop.wait(0.05):
            try:
                fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                continue
            self.opened = True
            os.close(fd)

    def check(self):
        if self.opened:
            raise Failure('the client opened %s, the picture a peer\'s text named' % self.path)

    def stop(self):
        self._stop.set()
        self._thread.join(5)
        self.check()


def acts_unseen(c):
    """A character that draws nothing, or moves or hides others."""
    return unicodedata.category(c) in ('Cf', 'Cc', 'Cs') and c not in LINE_BREAKS + '\t'


def defused(text):
    """`text` as a one-line place shows it: what acts unseen as its mark
    ("<U+202E>"), a line break (CR LF as one) or a tab as a space."""
    out = []
    text = text.replace('\r\n', '\n')
    for c in text:
        if c in LINE_BREAKS or c == '\t':
            out.append(' ')
        elif acts_unseen(c):
            out.append('<U+%04X>' % ord(c))
        else:
            out.append(c)
    return ''.join(out)


def received_name(name):
    """The name the engine gives a received file of the sender's `name`."""
    return ''.join('-' if c in NOT_IN_RECEIVED_NAMES or c in DIRECTION_CONTROLS else c
                   for c in name)


def without_isolates(text, what):
    """`text` with its isolates taken out, once each is seen to be closed in
    order; nothing else in it may act unseen."""
    depth = 0
    for at, c in enumerate(text):
        if c in ISOLATES[:3]:
            depth += 1
        elif c == PDI:
            depth -= 1
            if depth < 0:
                raise Failure('%s: a closing isolate of none at %d: %r' % (what, at, text[:300]))
        elif acts_unseen(c):
            raise Failure('%s: U+%04X shown as it came, at %d: %r' % (what, ord(c), at,
                                                                      text[:300]))
    if depth:
        raise Failure('%s: an isolate left open: %r' % (what, text[:300]))
    return ''.join(c for c in text if c not in ISOLATES)


def shown_forms(look, marker):
    """The names and texts on the screen holding `marker`, isolates taken out."""
    return [(part, text) for part, text, _ in placed_forms(look, marker)]


def placed_forms(look, marker):
    """As shown_forms, with whether each text stands on one line: a part's
    name and text do, its description (what its tool tip says, a list of
    files one to a line) need not."""
    found = []
    for part in look.parts:
        if not part.showing:
            continue
        for text, one_line in ((part['name'], True), (part['text'] or '', True),
                               (part.get('description') or '', False)):
            if marker in text:
                found.append((part, text, one_line and part['role'] != 'tool tip'))
    return found


def expect_literal(look, marker, full, what, after=None):
    """Every shown text holding `marker` holds `full` as it stands (markup and
    all, line breaks as spaces, what acts unseen as its mark) or its elided
    form (its start, "…", its end), its isolates closed, and bounded; `after`
    is what follows it in a sentence. No text holds what markup drawn as rich
    text would leave of it."""
    line = defused(full)
    anchor = line[:len(marker) + 3]
    found = placed_forms(look, marker)
    if not found:
        raise Failure('%s: nothing on the screen holds %r; it shows %s'
                      % (what, marker, look.texts()[:30]))
    for part, text, one_line in found:
        bare = without_isolates(text, '%s: the %s' % (what, part['role']))
        at = bare.find(anchor)
        rest = bare[at:] if at >= 0 else ''
        if after and after in rest:
            rest = rest[:rest.index(after)]
        if '\u2026' in rest:
            head, tail = rest.split('\u2026', 1)
            sound = line.startswith(head) and line.endswith(tail) and len(head) >= len(anchor)
        else:
            sound = rest.startswith(line) if after is None else rest == line
        if not sound:
            raise Failure('%s: the %s shows %r, neither %r nor its elided form'
                          % (what, part['role'], text[:300], line[:80]))
        if '\n' in text and one_line:
            raise Failure('%s: the %s breaks the line: %r' % (what, part['role'], text[:300]))
        if len(text) > 2100:
            raise Failure('%s: the %s shows %d characters' % (what, part['role'], len(text)))
    rich = [p for p in look.parts if p.showing and 'Eve Big' in p.words()]
    if rich:
        raise Failure('%s: drawn as rich text: %r' % (what, rich[0].words()[:300]))
    return found


def expect_on_screen(look, window, what):
    """Every part of the window `window` inside the screen."""
    for part in look.parts:
        if part['window'] != window or not part.showing:
            continue
        x, y, w, h = part['box']
        if x < 0 or y < 0 or x + w > SCREEN_WIDTH or y + h > SCREEN_HEIGHT:
            raise Failure('%s: the %s "%s" at %s runs off the %dx%d screen'
                          % (what, part['role'], part.words()[:80], part['box'], SCREEN_WIDTH,
                             SCREEN_HEIGHT))


def hover_tip(computer, part, marker, what):
    """The tool tip the pointer on `part` brings, holding `marker`."""
    x, y = part.centre
    computer.desktop.xdotool('mousemove', str(x), str(y))
    return computer.wait_for(what, lambda look: [
        p for p in look.find(role='tool tip') if marker in p.words()])


def received_file(folder, source):
    """The one file that arrives in `folder`, byte for byte `source`. The engine
    saves a received name with its characters that some file systems refuse
    ('<', '>', ...) replaced, so it is found by its bytes."""
    with open(source, 'rb') as sent:
        expected = sent.read()

    end = time.monotonic() + harness.patience(rows.FINISH_WAIT)
    while time.monotonic() < end:
        names = os.listdir(folder)
        if len(names) == 1:
            path = os.path.join(folder, names[0])
            with open(path, 'rb') as got:
                if got.read() == expected:
                    return path
        time.sleep(0.2)
    raise Failure('%s holds %s, not the one file sent' % (folder, os.listdir(folder)))


def hostile_peer_row(run):
    """Eve (the test driver), whose name, file name and message carry markup, a
    picture of Bob's disk, a right-to-left override, line breaks and 10,000
    characters, sends Bob a file: the popup, his list's row and its tool tips
    show every text literally or elided, on one line where one line stands,
    the popup within the screen; the picture is never opened; "Later" and the
    row's Accept take the file, byte for byte."""
    scene = rows.Scene(run, ['bob'])
    bob = scene['bob']
    robert = sending.person_with_account(scene, 'bob', 'Bob Ståhl')
    watch = PictureWatch(os.path.join(run.folder('pictures'), 'picture.png'))
    try:
        # Eve opens her account as anyone would, then sets her full name
        # through her own client, the road a peer controls.
        eve = harness.Account(scene.service, 'eve')
        sender = scene.driver('eve', eve)
        eve.name = hostile_name(watch.path)
        sender.ok('set_fullname', name=eve.name)
        sending.signed_in(bob, robert)
        source = os.path.join(run.folder('source'), FILE_NAME)
        with open(source, 'wb') as out:
            out.write(b'from a stranger\n')
        sid = sender.ok('send', to=robert.login, files=[source], message=MESSAGE)['id']

        popup = bob.wait_part('the incoming-transfer popup', contains='wants to send you')
        look = bob.look()
        expect_literal(look, 'Eve</b>', eve.name, 'the popup', after=' wants to send you ')
        expect_literal(look, FILE_MARKER, received_name(FILE_NAME), 'the popup\'s file name')
        expect_on_screen(look, popup['window'], 'the popup')
        bob.desktop.shot('bob-hostile-popup')
        watch.check()
        flows.click_popup_button(bob, 'wants to send you', flows.POPUP_LATER)
        bob.wait_for('the popup to close',
                     lambda look: not look.find(contains='wants to send you'))

        sending.show_panel(bob)
        accept = bob.wait_part('the transfer\'s accept button in the list',
                               name=sending.ACCEPT_BUTTON, role=flows.BUTTON_ROLES)
        look = bob.look()
        expect_literal(look, 'Eve</b>', eve.name, 'the list\'s row')
        expect_literal(look, FILE_MARKER, received_name(FILE_NAME), 'the row\'s file name')
        panel = look.find(name=flows.PANEL_TAB)[0]['window']
        expect_on_screen(look, panel, 'the tray panel')
        bob.desktop.shot('bob-hostile-row')
        files = [part for part, _ in shown_forms(look, FILE_MARKER) if part['role'] == 'label']
        if files:
            tips = hover_tip(bob, files[0], FILE_MARKER, 'the file name\'s tool tip')
            for tip in tips:
                bare = without_isolates(tip.words(), 'the file name\'s tool tip')
                if received_name(FILE_NAME) not in bare:
                    raise Failure('the file name\'s tool tip shows %r' % tip.words()[:300])
            bob.desktop.shot('bob-hostile-tip')
        watch.check()
        flows.click(bob, accept)
        sender.wait(sid, 'finished', rows.FINISH_WAIT)
        landed = received_file(bob.download, source)
        if os.path.basename(landed) != received_name(FILE_NAME):
            raise Failure('the file landed as %r, shown as %r'
                          % (os.path.basename(landed), received_name(FILE_NAME)))
        sending.wait_item(bob, sending.DONE, 'the hostile transfer done in Bob\'s list')
        bob.desktop.shot('bob-hostile-done')
    finally:
        watch.stop()
    scene.finish()


# A name that reads backwards from its override on, holds isolates of its
# own (one closing nothing), hides a space and forges a line; shown whole
# in the popup (60 characters at most there).
HIDDEN_NAME = 'Eve \u202eevil \u2066x\u2069\u2069 \u200bad\nfake'
# Shown as sent, it would read "reportexe.pdf"; the byte order mark in
# front stays on disk (it moves nothing), and shows as its mark.
HIDDEN_FILE = '\ufeffreport\u202efdp.exe'
RENAMED = 'Eve FIRSTLINE\nSECONDLINE forged\u2028third'


def expect_marked(look, full, what, before='', after=''):
    """Some shown text holds `full` as one-line places show it (what acts
    unseen as its mark, line breaks as spaces), `before` and `after` beside
    it; the texts holding its start all hold no line break and nothing
    unseen but closed isolates. The parts that hold it."""
    line = defused(full)
    anchor = line[:12]
    found = placed_forms(look, anchor)
    if not found:
        raise Failure('%s: nothing on the screen holds %r; it shows %s'
                      % (what, anchor, look.texts()[:30]))
    whole = []
    for part, text, one_line in found:
        bare = without_isolates(text, '%s: the %s' % (what, part['role']))
        if '\n' in bare and one_line:
            raise Failure('%s: the %s breaks the line: %r' % (what, part['role'], text[:300]))
        if before + line + after in bare:
            whole.append(part)
    if not whole:
        raise Failure('%s: no text reads %r; they read %r'
                      % (what, before + line + after, [text[:300] for _, text in found]))
    return whole


def hidden_controls_row(run):
    """Eve (the test driver), whose name holds direction controls, isolates,
    a zero-width space, a byte order mark and a line break, sends Bob
    "report<U+202E>fdp.exe": his popup, his list's row and its tool tip read
    (on the accessibility bus) every such character as its mark, on one
    line, and the file as "report-fdp.exe", the name it lands under; when
    she takes a name of two lines, the notice of her new profile is one."""
    scene = rows.Scene(run, ['bob'])
    bob = scene['bob']
    robert = sending.person_with_account(scene, 'bob', 'Bob Ståhl')
    eve = harness.Account(scene.service, 'eve')
    sender = scene.driver('eve', eve)
    sender.ok('set_fullname', name=HIDDEN_NAME)
    sending.signed_in(bob, robert)
    source = os.path.join(run.folder('source'), HIDDEN_FILE)
    with open(source, 'wb') as out:
        out.write(b'not a pdf\n')
    on_disk = received_name(HIDDEN_FILE)
    shown_file = defused(on_disk)
    sid = sender.ok('send', to=robert.login, files=[source], message='the report')['id']

    bob.wait_part('the incoming-transfer popup', contains='wants to send you')
    look = bob.look()
    expect_marked(look, HIDDEN_NAME, 'the popup', after=' wants to send you ' + shown_file)
    bob.desktop.shot('bob-marked-popup')
    flows.click_popup_button(bob, 'wants to send you', flows.POPUP_LATER)
    bob.wait_for('the popup to close', lambda look: not look.find(contains='wants to send you'))

    sending.show_panel(bob)
    accept = bob.wait_part('the transfer\'s accept button in the list',
                           name=sending.ACCEPT_BUTTON, role=flows.BUTTON_ROLES)
    look = bob.look()
    expect_marked(look, HIDDEN_NAME, 'the list\'s row')
    files = [part for part in expect_marked(look, on_disk, 'the row\'s file name')
             if part['role'] == 'label']
    bob.desktop.shot('bob-marked-row')
    if not files:
        raise Failure('no label of the row names %r' % shown_file)
    tips = hover_tip(bob, files[0], shown_file, 'the file name\'s tool tip')
    if not any(shown_file in without_isolates(tip.words(), 'the file name\'s tool tip')
               for tip in tips):
        raise Failure('the file name\'s tool tip reads %r' % [t.words()[:300] for t in tips])
    bob.desktop.shot('bob-marked-tip')
    flows.click(bob, accept)
    sender.wait(sid, 'finished', rows.FINISH_WAIT)
    landed = received_file(bob.download, source)
    if os.path.basename(landed) != on_disk:
        raise Failure('the file landed as %r, not as %r, shown as %r'
                      % (os.path.basename(landed), on_disk, shown_file))
    sending.wait_item(bob, sending.DONE, 'the transfer done in Bob\'s list')

    # Her new name reaches Bob as a notice of one line.
    sender.ok('set_fullname', name=RENAMED)
    bob.wait_part('the notice of Eve\'s new profile', contains='has a new profile')
    expect_marked(bob.look(), RENAMED, 'the new profile\'s notice', after=' has a new profile')
    bob.desktop.shot('bob-marked-profile')
    scene.finish()


def table():
    return [('hostile.peer_texts_stay_text', rows.NEEDS + [rows.need_driver], hostile_peer_row),
            ('hostile.hidden_controls_show_as_marks', rows.NEEDS + [rows.need_driver],
             hidden_controls_row)]
