"""The tables the desktop client's own entries keep in the service's store:
each account's level and its marks of users. They are made on first use."""
import time

SCHEMA = '''
CREATE TABLE IF NOT EXISTS account_levels (
  user_id TEXT PRIMARY KEY,
  level INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS marks (
  user_id TEXT NOT NULL,
  other_id TEXT NOT NULL,
  marked INTEGER NOT NULL,
  changed REAL NOT NULL,
  PRIMARY KEY (user_id, other_id)
);
'''


def tables(store):
    """The store, with this module's tables made once."""
    if not getattr(store, 'interface_tables', False):
        store.db.executescript(SCHEMA)
        store.interface_tables = True
    return store


def account_level(store, user_id):
    row = tables(store).one('SELECT level FROM account_levels WHERE user_id = ?', user_id)
    return row['level'] if row else 0


def set_account_level(store, user_id, level):
    tables(store).run('INSERT OR REPLACE INTO account_levels VALUES (?, ?)', user_id, level)


def marks_of(store, user_id):
    """The account's marks and unmarks (other_id, marked), the oldest first."""
    return tables(store).all(
        'SELECT other_id, marked FROM marks WHERE user_id = ? ORDER BY changed', user_id)


def set_mark(store, user_id, other_id, marked):
    tables(store).run('INSERT OR REPLACE INTO marks VALUES (?, ?, ?, ?)', user_id, other_id,
                      1 if marked else 0, time.time())
