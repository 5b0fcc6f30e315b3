"""Runs the entries of an end-to-end table, each in a process of its own and a
few at once, prints what each printed as it ends, then the count of outcomes.
Both tables (the engines' cases and the desktop client's rows) run this way."""
import concurrent.futures
import subprocess
import sys

SKIPPED = 77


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
                                  text=True, timeout=limit, env=env)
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
