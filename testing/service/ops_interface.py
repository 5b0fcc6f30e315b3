"""What the desktop client's own entries ask of the service: the account's
values (link host and address template, link storage, level) and their
changes, user events pushed to related accounts, the account's picture, the
notes it stored, its marked users and the state of an address.

The tables of this module are made on first use in the service's store."""
import json
import time

import records
from api import Refusal, operation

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
# The largest account picture kept, in bytes.
PICTURE_LIMIT = 4 * 1024 * 1024


def tables(store):
    """The store, with this module's tables made once."""
    if not getattr(store, 'interface_tables', False):
        store.db.executescript(SCHEMA)
        store.interface_tables = True
    return store


# --- account values ----------------------------------------------------------

def link_host_and_template(service):
    """The host part of link addresses and the printf-style template (host,
    then link key) that gives a link's address, as the links are served."""
    return service.link_host, service.link_template


def account_level(store, user_id):
    row = tables(store).one('SELECT level FROM account_levels WHERE user_id = ?', user_id)
    return row['level'] if row else 0


def set_account_level(store, user_id, level):
    tables(store).run('INSERT OR REPLACE INTO account_levels VALUES (?, ?)', user_id, level)


def account_values_json(service, user_id):
    """The watched record of an account: link host, link template, level,
    link quota and the bytes its links take."""
    wire = service.wire
    used, limit = service.link_usage(user_id)
    host, template = link_host_and_template(service)
    return {
        wire.key('first_text'): host,
        wire.key('second_text'): template,
        wire.key('kind'): wire.kind_name(account_level(service.store, user_id)),
        wire.key('first_count'): limit,
        wire.key('second_count'): used,
    }


def push_account_values(service, user_id):
    """The account's connections get its values as a model update."""
    service.publish('payload', [user_id],
                    {service.wire.key('account'): account_values_json(service, user_id)})


# --- user events -------------------------------------------------------------

def announce_user_update(call, user_id, detail):
    """The users related to `user_id` hear that the user changed, with a text
    (a user update with a detail): their clients fetch the user again and
    tell their interface."""
    wire = call.wire
    related = records.related_user_ids(call.service, user_id)
    call.service.publish('user_update', related,
                         {wire.key('user_id'): user_id, wire.key('detail'): detail})


# --- the account's picture ---------------------------------------------------

@operation('picture_path', 'PUT')
def upload_picture(call):
    user_id = call.require_session()['user_id']
    picture = call.raw_body
    if len(picture) > PICTURE_LIMIT:
        raise Refusal(413, text='the picture is too large')
    if picture:
        call.store.run('INSERT OR REPLACE INTO blobs VALUES (?, ?)', user_id, picture)
    else:
        call.store.run('DELETE FROM blobs WHERE id = ?', user_id)
    return {}


# --- notes stored under a label ----------------------------------------------

@operation('note_path', 'GET')
def fetch_note(call):
    user_id = call.require_session()['user_id']
    label = call.params['label']
    for row in call.store.all("SELECT body FROM account_texts WHERE user_id = ? AND route = ? "
                              "ORDER BY serial DESC", user_id, 'texts_path'):
        note = json.loads(row['body'])
        if note.get('label') == label:
            return {call.wire.key(name): note[name] for name in ('label', 'note', 'extra_a')}
    raise Refusal(400, text='no note under this label')


# --- the state of an address -------------------------------------------------

@operation('address_state_path', 'GET')
def address_state(call):
    wire = call.wire
    user = call.store.user_by_login(call.params['address'].lower())
    if user is None:
        state = wire.text('state_unknown')
    elif user['ghost']:
        state = wire.text('user_status_pending')
    else:
        state = wire.text('state_member')
    return {wire.key('value'): state}


# --- marked users ------------------------------------------------------------

def marked_user_ids(service, user_id):
    """The account's marked users: the users it shares transfers with, less
    those it unmarked, then those it marked, in the order marked."""
    rows = tables(service.store).all(
        'SELECT other_id, marked FROM marks WHERE user_id = ? ORDER BY changed', user_id)
    marked = {row['other_id']: bool(row['marked']) for row in rows}
    ids = [other for other in records.related_user_ids(service, user_id)
           if marked.get(other, True)]
    ids += [row['other_id'] for row in rows if row['marked'] and row['other_id'] not in ids]
    return ids


def set_mark(call, other_id, marked):
    user_id = call.require_session()['user_id']
    if call.store.user(other_id) is None:
        raise Refusal(404, text='no such user')
    tables(call.store).run('INSERT OR REPLACE INTO marks VALUES (?, ?, ?, ?)', user_id, other_id,
                           1 if marked else 0, time.time())
    return user_id


@operation('marked_users_path', 'POST')
def mark_user(call):
    set_mark(call, call.field('user_id'), True)
    return {}


@operation('marked_user_path', 'DELETE')
def unmark_user(call):
    other_id = call.params['user']
    user_id = set_mark(call, other_id, False)
    # The account's other devices hear of it as they hear of any unmarking.
    call.service.publish('user_event', [user_id], {call.wire.key('user_id'): other_id})
    return {}
