"""Runs the entries of an end-to-end table, each in a process of its own and a
few at once, prints what each printed as it ends, then the count of outcomes;
and runs one entry in its process, printing its outcome line. Both tables (the
engines' cases and the desktop client's rows) run this way."""
import concurrent.futures
import os
import subprocess
import sys
import time
import traceback

import harness

SKIPPED = 77


def run_entry(name, table, noun, start, keep, close, fault=None, where=None):
    """Runs the entry `name` of `table` (rows of name, needs, body) in this
    process and prints its outcome line; its exit status: 0 passed, SKIPPED,
    1 failed, 2 no such entry.

    `start(name)` makes the run that `body` gets (it has `expired`, `limit`
    and `notes`); `close(run, code, keep)` ends it, `keep` also when
    TOLVANE_E2E_KEEP=1. `fault(name, failure, text)` may turn a failure into
    another (outcome, text, code), or return None to leave it failed;
    `where(run, code)` may give a line to print after the outcome."""
    rows = {row[0]: row for row in table}
    if name not in rows:
        print('no %s %s' % (noun, name), file=sys.stderr)
        return 2
    _, needs, body = rows[name]
    for need in needs:
        reason = need()
        if reason:
            print('SKIP %s: %s' % (name, reason))
            return SKIPPED
    run = None
    started = time.monotonic()
    # What a signal that ends the run meanwhile (CTest's time limit) leaves: a
    # failure, whose clean-up still runs and keeps its logs.
    outcome, text, code = 'FAIL', 'ended by a signal', 1
    try:
        run = start(name)
        body(run)
        outcome, text, code = 'PASS', '', 0
    except harness.Skip as skip:
        outcome, text, code = 'SKIP', str(skip), SKIPPED
    except harness.Failure as failure:
        outcome, text, code = 'FAIL', str(failure), 1
        if run and run.expired:
            text += ' (the %s ran past its %d s limit)' % (noun, run.limit)
        changed = fault(name, failure, text) if fault else None
        if changed:
            outcome, text, code = changed
    except Exception:  # noqa: BLE001 - a fault of the harness fails its entry too
        outcome, text, code = 'FAIL', traceback.format_exc(), 1
    finally:
        if run:
            reports = run.sanitizer_reports()
            if reports:
                # A sanitizer's report fails the entry whatever else it met.
                outcome, code = 'FAIL', 1
                text = ('a sanitizer reported: %s' % '; '.join(reports)) + \
                    ('; ' + text if text else '')
            close(run, code, keep or os.environ.get('TOLVANE_E2E_KEEP') == '1')
    notes = '; '.join(run.notes) if run else ''
    print('%s %s (%.1f s)%s%s' % (outcome, name, time.monotonic() - started,
                                   ': ' + text if text else '', ' [' + notes + ']' if notes
                                   else ''))
    line = where(run, code) if run and where else None
    if line:
        print(line)
    return code


def run_table(script, flag, names, limit, jobs, keep, noun):
    """`script FLAG NAME [--keep]` for every name; exit status 1 when one
    failed. `limit` is an entry's own time limit in seconds, `noun` what the
    table calls its entries ("case", "row")."""
    results = run_entries(script, flag, names, limit, jobs, keep, noun)
    failed = [n for n, c in results if c not in (0, SKIPPED)]
    print('\n%d %ss: %d passed, %d skipped, %d failed' % (
        len(results), noun, sum(c == 0 for _, c in results),
        sum(c == SKIPPED for _, c in results), len(failed)))
    return 1 if failed else 0


def run_entries(script, flag, names, limit, jobs, keep, noun, env=None):
    """Runs every name as run_table does, printing each one's output as it
    ends; [(name, exit status)]. `env` is the entries' environment."""

    def one(name):
        argv = [sys.executable, script, flag, name] + (['--keep'] if keep else [])
        try:
            done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True, timeout=limit * harness.RUN_STRETCH_MOST, env=env)
            return name, done.returncode, done.stdout.strip()
        except subprocess.TimeoutExpired as expired:
            return name, 1, 'FAIL %s: the %s process hung past its limit\n%s' % (
                name, noun, expired.stdout or '')

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, code, text in pool.map(one, names):
            print(text, flush=True)
            results.append((name, code))
    return results
