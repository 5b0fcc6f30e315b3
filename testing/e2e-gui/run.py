#!/usr/bin/python3
"""Runs the desktop client's end-to-end table.

    run.py                 every row, a few at once, then the table of results
    run.py --row NAME      one row (exit 0 passed, 77 skipped, 1 failed)
    run.py --list          the row names
    run.py --jobs N        how many rows run at once (default 3)
    run.py --keep          keep each row's whole folder, not only its screenshots
    run.py --repeat N      run the rows N times in a row; a row passes when every run did

A row that ends on a known, reported fault of a part it does not own shows as
XFAIL (skipped for CTest, with the fault); TOLVANE_E2E_STRICT=1 fails it.

Every row leaves its screenshots in <out>/<row>/ ($TOLVANE_E2E_GUI_OUT, default
<build>/testing/e2e-gui/out), or <out>/run-K/<row>/ for the K-th of repeated
runs; a failed row leaves its logs there too.
"""
import argparse
import os
import signal
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'e2e'))

import table_runner  # noqa: E402
import row_run  # noqa: E402
import row_table  # noqa: E402
import rows  # noqa: E402

SKIPPED = table_runner.SKIPPED
CLOSE_SLACK = 90


def run_row(name, keep):
    def known_fault(name, failure, text):
        # Shown as skipped to CTest, with the fault, unless strict.
        if not isinstance(failure, row_run.KnownFault):
            return None
        if os.environ.get('TOLVANE_E2E_STRICT') == '1':
            return 'FAIL', str(failure), 1
        return 'XFAIL', 'known fault: %s' % failure, SKIPPED

    def close(run, code, kept):
        if code == 1:
            run.shot_quietly('failed')
        run.close(keep=kept, failed=code == 1)

    def screenshots(run, code):
        line = '  screenshots%s: %s' % (' and logs' if code == 1 else '', run.out)
        tails = run.log_tails() if code == 1 else ''
        return line + ('\n' + tails if tails else '')

    return table_runner.run_entry(name, row_table.table(), 'row',
                                  lambda name: row_run.RowRun(name, rows.ROW_LIMIT), keep, close,
                                  known_fault, screenshots)


def run_table(jobs, keep, only, repeat):
    names = [row[0] for row in row_table.table() if not only or any(o in row[0] for o in only)]
    script, limit = os.path.abspath(__file__), rows.ROW_LIMIT + CLOSE_SLACK
    if repeat <= 1:
        return table_runner.run_table(script, '--row', names, limit, jobs, keep, 'row')
    outcomes = {name: [] for name in names}
    for number in range(1, repeat + 1):
        print('--- run %d of %d' % (number, repeat), flush=True)
        env = dict(os.environ)
        env['TOLVANE_E2E_GUI_OUT'] = os.path.join(row_run.out_root(), 'run-%d' % number)
        for name, code in table_runner.run_entries(script, '--row', names, limit, jobs, keep,
                                                   'row', env=env):
            outcomes[name].append(code)
    print()
    for name, codes in outcomes.items():
        passed = sum(code == 0 for code in codes)
        skipped = sum(code == SKIPPED for code in codes)
        print('%-48s %d of %d passed%s' % (name, passed, len(codes),
                                           ', %d skipped' % skipped if skipped else ''))
    flaky = [name for name, codes in outcomes.items()
             if any(code not in (0, SKIPPED) for code in codes)]
    steady = [name for name, codes in outcomes.items() if all(code == 0 for code in codes)]
    print('\n%d rows, %d runs each: %d passed every run, %d failed at least once' % (
        len(names), repeat, len(steady), len(flaky)))
    return 1 if flaky else 0


def main():
    parser = argparse.ArgumentParser(description="The desktop client's end-to-end table.")
    parser.add_argument('--row')
    parser.add_argument('--list', action='store_true')
    parser.add_argument('--jobs', type=int, default=3)
    parser.add_argument('--keep', action='store_true')
    parser.add_argument('--repeat', type=int, default=1)
    parser.add_argument('only', nargs='*', help='run only the rows whose name holds one of these')
    args = parser.parse_args()
    if args.list:
        print('\n'.join(row[0] for row in row_table.table()))
        return 0
    if args.row:
        # A SIGTERM (CTest's time limit) still runs the row's clean-up.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
        return run_row(args.row, args.keep)
    return run_table(args.jobs, args.keep, args.only, args.repeat)


if __name__ == '__main__':
    sys.exit(main())
