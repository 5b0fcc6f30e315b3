"""The service's record, read from its database the way the e2e table reads
transactions: accounts, devices, sessions and transfers."""
import os
import sqlite3
import time

import harness

from harness import Failure


def query(service, sql, args=()):
    db = sqlite3.connect('file:%s?mode=ro' % os.path.join(service.data_dir, 'service.sqlite3'),
                         uri=True, timeout=10)
    try:
        db.row_factory = sqlite3.Row
        return [dict(row) for row in db.execute(sql, args).fetchall()]
    finally:
        db.close()


def account(service, login):
    """The account opened under `login` (id, name), or None."""
    rows = query(service, 'SELECT id, login, name FROM users WHERE lower(login) = lower(?)',
                 (login,))
    return rows[0] if rows else None


def expect_account(service, person, name=True):
    """The account of `person`, under their name unless `name` is false."""
    found = account(service, person.login)
    if found is None:
        raise Failure('the service holds no account %s' % person.login)
    if name and found['name'] != person.name:
        raise Failure('the service holds %s under the name %r, not %r'
                      % (person.login, found['name'], person.name))
    return found


def devices(service, user_id):
    return query(service, 'SELECT id, name FROM devices WHERE user_id = ?', (user_id,))


def sessions(service, user_id):
    return query(service, 'SELECT device_id, created, last_seen FROM sessions WHERE user_id = ?',
                 (user_id,))


def transactions(service, sender_id=None, recipient_id=None):
    sql = 'SELECT id, kind, status, sender_id, recipient_id, deleted FROM transactions WHERE 1'
    args = []
    if sender_id:
        sql += ' AND sender_id = ?'
        args.append(sender_id)
    if recipient_id:
        sql += ' AND recipient_id = ?'
        args.append(recipient_id)
    return query(service, sql + ' ORDER BY created', args)


def wait_status(service, server_id, statuses, timeout):
    """Waits until the service holds transaction `server_id` in one of `statuses`."""
    end = harness.until(timeout)
    row = None
    while time.monotonic() < end:
        rows = query(service, 'SELECT id, status FROM transactions WHERE id = ?', (server_id,))
        row = rows[0] if rows else None
        if row and row['status'] in statuses:
            return row
        time.sleep(0.5)
    raise Failure('the service holds transaction %s as %s, not in %s after %d s'
                  % (server_id, row, statuses, timeout))


def new_session(service, user_id, after):
    """A session of `user_id` the service opened after the time `after`, or None."""
    rows = query(service, 'SELECT device_id, created FROM sessions WHERE user_id = ? AND '
                 'created > ?', (user_id, after))
    return rows[0] if rows else None
