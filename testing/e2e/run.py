#!/usr/bin/python3
"""Runs the end-to-end table.

    run.py                 every case, several at once, then the table of results
    run.py --case NAME     one case (exit 0 passed, 77 skipped, 1 failed)
    run.py --list          the case names
    run.py --jobs N        how many cases run at once (default 6)
    run.py --keep          keep each case's folder (logs, trees) for a look

TOLVANE_E2E_STRICT=1 counts the cases of known, reported faults as failed
instead of skipped.

Where the build tree is: $TOLVANE_BUILD_DIR (default <source>/build); the driver:
$TOLVANE_DRIVER (default <build>/testing/driver/tolvane-driver).
"""
import argparse
import os
import signal
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import case_table  # noqa: E402
import cases  # noqa: E402
import harness  # noqa: E402
import table_runner  # noqa: E402

SKIPPED = table_runner.SKIPPED
# Seconds a whole case process may take beyond the case's own limit (clean-up).
CLOSE_SLACK = 60


def run_case(name, keep):
    def known_fault(name, failure, text):
        # A fault found and reported, not yet mended where it lives: the case
        # still runs, and shows as skipped with the fault and what it met.
        faults = case_table.KNOWN_FAULTS
        if name in faults and os.environ.get('TOLVANE_E2E_STRICT') != '1':
            return 'SKIP', 'known fault: %s; this run: %s' % (faults[name], text), SKIPPED
        return None

    def folder(run, code):
        if (keep or code == 1) and os.path.exists(run.root):
            return '  folder: %s' % run.root
        return None

    return table_runner.run_entry(
        name, case_table.table(), 'case', lambda name: harness.Run(name, cases.CASE_LIMIT), keep,
        lambda run, code, kept: run.close(keep=kept, failed=code == 1), known_fault,
        folder)


def run_table(jobs, keep, only):
    names = [row[0] for row in case_table.table() if not only or any(o in row[0] for o in only)]
    return table_runner.run_table(os.path.abspath(__file__), '--case', names,
                                  cases.CASE_LIMIT + CLOSE_SLACK, jobs, keep, 'case')


def main():
    parser = argparse.ArgumentParser(description='The end-to-end table.')
    parser.add_argument('--case')
    parser.add_argument('--list', action='store_true')
    parser.add_argument('--jobs', type=int, default=6)
    parser.add_argument('--keep', action='store_true')
    parser.add_argument('only', nargs='*', help='run only the cases whose name holds one of these')
    args = parser.parse_args()
    if args.list:
        print('\n'.join(row[0] for row in case_table.table()))
        return 0
    if args.case:
        # A SIGTERM (a runner's time limit) still runs the case's clean-up: processes,
        # namespaces and mounts go with it.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
        return run_case(args.case, args.keep)
    return run_table(args.jobs, args.keep, args.only)


if __name__ == '__main__':
    sys.exit(main())
