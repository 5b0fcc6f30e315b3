"""What the desktop client's own entries ask of the service: the changes of
the account's values (link host and address template, link storage, level;
their record is built by `records`), user events pushed to related accounts,
the account's picture, the notes it stored, its marked users and the state of
an address. What these entries keep is in `interface_tables`."""
import json

import interface_tables
import records
from api import Refusal, operation

# The largest account picture kept, in bytes.
PICTURE_LIMIT = 4 * 1024 * 1024


# --- account values ----------------------------------------------------------

def push_account_values(service, user_id):
    """The account's connections get its values as a model update."""
    service.publish('payload', [user_id],
                    {service.wire.key('account'): records.account_values_json(service, user_id)})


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

def set_mark(call, other_id, marked):
    user_id = call.require_session()['user_id']
    if call.store.user(other_id) is None:
        raise Refusal(404, text='no such user')
    interface_tables.set_mark(call.store, user_id, other_id, marked)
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
