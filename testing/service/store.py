"""The service's state in one SQLite file: accounts, devices, sessions,
transactions and links, and the small account data. Every statement takes its
values as parameters, never pasted into the SQL text."""
import fcntl
import json
import os
import secrets
import sqlite3
import time

DATABASE_FILE = 'service.sqlite3'
LOCK_FILE = 'service.lock'
# Random bytes of an account's link suffix (its text is a third longer).
LINK_SUFFIX_BYTES = 16


class StoreBusy(RuntimeError):
    """The data folder is in use by another service."""


SCHEMA = '''
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  login TEXT UNIQUE,
  name TEXT NOT NULL,
  handle TEXT NOT NULL UNIQUE,
  text_1 TEXT NOT NULL DEFAULT '',
  text_2 TEXT NOT NULL DEFAULT '',
  signup_text TEXT NOT NULL DEFAULT '',
  extra_d TEXT,
  password_hash BLOB,
  password_salt BLOB,
  credential_hash BLOB,
  credential_salt BLOB,
  public_key TEXT,
  user_keys TEXT,
  keys_stale INTEGER NOT NULL DEFAULT 0,
  ghost INTEGER NOT NULL DEFAULT 0,
  disabled INTEGER NOT NULL DEFAULT 0,
  created REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS devices (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  name TEXT NOT NULL,
  text_1 TEXT,
  text_2 TEXT,
  passport TEXT,
  endpoints TEXT NOT NULL DEFAULT '{}',
  created REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  device_id TEXT NOT NULL,
  created REAL NOT NULL,
  last_seen REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS transactions (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  sender_id TEXT NOT NULL,
  recipient_id TEXT,
  status INTEGER NOT NULL,
  record TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  created REAL NOT NULL,
  updated REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS account_texts (
  serial INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT,
  route TEXT NOT NULL,
  body TEXT NOT NULL,
  created REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS one_time_codes (
  code_hash TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  user_id TEXT,
  login TEXT,
  expires REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS code_names (
  code_hash TEXT PRIMARY KEY,
  name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS blobs (
  id TEXT PRIMARY KEY,
  content BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  user_id TEXT NOT NULL,
  name TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (user_id, name)
);
CREATE TABLE IF NOT EXISTS link_suffixes (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  suffix TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS identifiers (
  id TEXT PRIMARY KEY,
  user_id TEXT,
  created REAL NOT NULL
);
'''


class Store:
    """One SQLite connection, used from the service's event loop only."""

    def __init__(self, data_dir):
        os.makedirs(data_dir, exist_ok=True)
        # One service per data folder: a second one would share the state unknowingly.
        self._lock = open(os.path.join(data_dir, LOCK_FILE), 'w')
        try:
            fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            self._lock.close()
            raise StoreBusy('another service uses %s' % data_dir) from None
        self.path = os.path.join(data_dir, DATABASE_FILE)
        self.db = sqlite3.connect(self.path, isolation_level=None)
        self.db.row_factory = sqlite3.Row
        self.db.execute('PRAGMA journal_mode=WAL')
        self.db.execute('PRAGMA foreign_keys=ON')
        self.db.executescript(SCHEMA)

    def close(self):
        self.db.close()
        self._lock.close()

    def one(self, sql, *args):
        return self.db.execute(sql, args).fetchone()

    def all(self, sql, *args):
        return self.db.execute(sql, args).fetchall()

    def run(self, sql, *args):
        return self.db.execute(sql, args)

    # --- users ---------------------------------------------------------------

    def user(self, user_id):
        return self.one('SELECT * FROM users WHERE id = ?', user_id)

    def user_by_login(self, login):
        return self.one('SELECT * FROM users WHERE login = ?', login)

    def user_by_handle(self, handle):
        return self.one('SELECT * FROM users WHERE handle = ?', handle)

    def user_by_any(self, text):
        """A user named by identifier, login or handle."""
        return (self.user(text) or self.user_by_login(text.lower())
                or self.user_by_handle(text))

    def add_user(self, **fields):
        fields.setdefault('created', time.time())
        names = ', '.join(fields)
        marks = ', '.join('?' for _ in fields)
        self.run('INSERT INTO users (%s) VALUES (%s)' % (names, marks), *fields.values())

    def update_user(self, user_id, **fields):
        assignments = ', '.join('%s = ?' % name for name in fields)
        self.run('UPDATE users SET %s WHERE id = ?' % assignments, *fields.values(), user_id)

    def link_suffix(self, user_id):
        """The account's link suffix, issued on first use and kept: a random text
        of URL-safe characters, so it needs no escaping in an address."""
        row = self.one('SELECT suffix FROM link_suffixes WHERE user_id = ?', user_id)
        if row is None:
            self.run('INSERT INTO link_suffixes VALUES (?, ?)', user_id,
                     secrets.token_urlsafe(LINK_SUFFIX_BYTES))
            row = self.one('SELECT suffix FROM link_suffixes WHERE user_id = ?', user_id)
        return row['suffix']

    def user_by_link_suffix(self, suffix):
        """The identifier of the account the link suffix was issued to, or None."""
        row = self.one('SELECT user_id FROM link_suffixes WHERE suffix = ?', suffix)
        return row['user_id'] if row else None

    def devices_of(self, user_id):
        return self.all('SELECT * FROM devices WHERE user_id = ? ORDER BY created, id', user_id)

    def device(self, device_id):
        return self.one('SELECT * FROM devices WHERE id = ?', device_id)

    # --- sessions ------------------------------------------------------------

    def add_session(self, token_hash, user_id, device_id):
        now = time.time()
        self.run('INSERT INTO sessions VALUES (?, ?, ?, ?, ?)', token_hash, user_id, device_id,
                 now, now)

    def session(self, token_hash):
        return self.one('SELECT * FROM sessions WHERE token_hash = ?', token_hash)

    def end_session(self, token_hash):
        self.run('DELETE FROM sessions WHERE token_hash = ?', token_hash)

    def end_sessions_of(self, user_id):
        self.run('DELETE FROM sessions WHERE user_id = ?', user_id)

    # --- transactions and links ----------------------------------------------

    def add_transaction(self, tx_id, kind, sender_id, recipient_id, status, record):
        now = time.time()
        self.run('INSERT INTO transactions VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)', tx_id, kind,
                 sender_id, recipient_id, status, json.dumps(record), now, now)

    def save_transaction(self, tx_id, record):
        self.run('UPDATE transactions SET record = ?, status = ?, recipient_id = ?, updated = ? '
                 'WHERE id = ?', json.dumps(record), record['status'],
                 record.get('recipient_id'), time.time(), tx_id)

    def transaction(self, tx_id):
        row = self.one('SELECT * FROM transactions WHERE id = ?', tx_id)
        return row

    def transactions_of(self, user_id, kind):
        return self.all('SELECT * FROM transactions WHERE kind = ? AND deleted = 0 AND '
                        '(sender_id = ? OR recipient_id = ?) ORDER BY created, id', kind, user_id,
                        user_id)
