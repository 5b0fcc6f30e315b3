"""The answer records, built in the member order the client reads them, with
the keys of the wire-names table. Stored transaction records use the system's
own member names; `wire_record` spells them for the wire."""
import json
import time

import interface_tables

NIL_UUID = '00000000-0000-0000-0000-000000000000'

PEER_TRANSACTION_MEMBERS = (
    'id', 'sender_id', 'text_1', 'sender_device_id', 'recipient_id', 'text_2',
    'recipient_device_id', 'text_3', 'text_4', 'files', 'number_1', 'number_2', 'real_1',
    'real_2', 'flag_1', 'has_extra', 'extra', 'peer_endpoint', 'status', 'flag_2', 'flag_3',
    'end_reason', 'end_device', 'end_refusal')

LINK_MEMBERS = (
    'link_id', 'count_a', 'real_1', 'files', 'text_a', 'text_b', 'real_2', 'text_c',
    'sender_device_id', 'sender_id', 'text_d', 'status', 'option_flag', 'end_reason',
    'end_device')

# Settings every account starts with; the control interface adds per-account ones.
DEFAULT_SETTINGS = {'service': 'local'}
# Transfer settings every account starts with, by their wire-table names: a send
# the recipient has not accepted goes into the stored copy after ten minutes; a
# send of 10 GB or more never goes through the stored copy.
DEFAULT_TRANSFER_SETTINGS = {'setting_stored_copy_delay': '600',
                             'setting_stored_copy_limit': '10000000000'}


def user_json(service, user):
    wire = service.wire
    device_ids = [row['id'] for row in service.store.devices_of(user['id'])]
    return {
        wire.key('id'): user['id'],
        wire.key('name'): user['name'],
        wire.key('handle'): user['handle'],
        # An address without an account yet receives through the stored copy only.
        wire.key('text_1'): wire.text('user_status_pending') if user['ghost'] else user['text_1'],
        wire.key('device_ids'): device_ids,
        # The account's public key, which a sender needs to store files for it.
        wire.key('text_2'): user['public_key'] or user['text_2'],
    }


def related_user_ids(service, user_id):
    """The users this account has exchanged transactions with, in first-seen order."""
    seen = []
    for row in service.store.all(
            "SELECT sender_id, recipient_id FROM transactions WHERE kind = 'peer' AND "
            "(sender_id = ? OR recipient_id = ?) ORDER BY created, id", user_id, user_id):
        for other in (row['sender_id'], row['recipient_id']):
            if other and other != user_id and other not in seen:
                seen.append(other)
    return seen


def marked_user_ids(service, user_id):
    """The account's marked users: the users it shares transfers with, less
    those it unmarked, then those it marked, in the order marked."""
    rows = interface_tables.marks_of(service.store, user_id)
    marked = {row['other_id']: bool(row['marked']) for row in rows}
    ids = [other for other in related_user_ids(service, user_id) if marked.get(other, True)]
    ids += [row['other_id'] for row in rows if row['marked'] and row['other_id'] not in ids]
    return ids


def self_json(service, user):
    wire = service.wire
    record = user_json(service, user)
    if user['login'] is not None:
        record[wire.key('login')] = user['login']
    record[wire.key('text_3')] = user['user_keys'] or ''
    record[wire.key('devices')] = [row['id'] for row in service.store.devices_of(user['id'])]
    record[wire.key('list_2')] = marked_user_ids(service, user['id'])
    return record


def device_time(store, device_id):
    """The last time a session used the device, in the wire's time form; None before."""
    row = store.one('SELECT max(last_seen) AS t FROM sessions WHERE device_id = ?', device_id)
    if row is None or row['t'] is None:
        return None
    when = row['t']
    return time.strftime('%Y-%m-%dT%H:%M:%S', time.gmtime(int(when))) + \
        '.%06dZ' % int((when - int(when)) * 1e6)


def device_json(service, device):
    wire = service.wire
    record = {wire.key('id'): device['id']}
    used = device_time(service.store, device['id'])
    if used is not None:
        record[wire.key('time_1')] = used
    if device['text_1'] is not None:
        record[wire.key('text_1')] = device['text_1']
    record[wire.key('name')] = device['name']
    if device['text_2'] is not None:
        record[wire.key('text_2')] = device['text_2']
    if device['passport'] is not None:
        record[wire.key('text_3')] = device['passport']
    return record


def service_address_json(service):
    wire = service.wire
    host, port, number = service.notification_address
    return {wire.key('host'): host, wire.key('port'): port, wire.key('number'): number}


def settings_json(service, user_id):
    values = dict(DEFAULT_SETTINGS)
    for name, value in DEFAULT_TRANSFER_SETTINGS.items():
        values[service.wire.text(name)] = value
    for row in service.store.all('SELECT name, value FROM settings WHERE user_id = ?', user_id):
        values[row['name']] = row['value']
    # The serializer's map form: an array of [key, value] pairs.
    return [[name, values[name]] for name in sorted(values)]


def wire_record(service, kind, record, viewer=None):
    """A stored transaction record in its registered-type form, as the user
    `viewer` sees it: why it ended only for the account that ended it (the
    text may name its local files); everyone sees which device ended it, and
    why the recipient's device refused the files when it did."""
    wire = service.wire
    members = PEER_TRANSACTION_MEMBERS if kind == 'peer' else LINK_MEMBERS
    type_name = wire.type_name('peer_transaction' if kind == 'peer' else 'link_transaction')
    out = {wire.type_key('type_key'): type_name}
    for name in members:
        if name not in record:
            continue
        if name == 'end_reason' and (viewer is None or viewer != record.get('end_user')):
            continue
        value = record[name]
        if name == 'extra' and not record.get('has_extra'):
            continue
        if name == 'peer_endpoint':
            value = {wire.key('user_id'): value['user_id'],
                     wire.key('device_id'): value['device_id']}
        out[wire.key(name)] = value
    return out


def transaction_row_json(service, row, viewer=None):
    return wire_record(service, row['kind'], json.loads(row['record']), viewer)


def account_values_json(service, user_id):
    """The watched record of an account: the host part of link addresses and the
    printf-style template (host, then link key) that gives a link's address, as
    the links are served; the level, the link quota and the bytes its links take."""
    wire = service.wire
    used, limit = service.link_usage(user_id)
    return {
        wire.key('first_text'): service.link_host,
        wire.key('second_text'): service.link_template,
        wire.key('kind'): wire.kind_name(interface_tables.account_level(service.store, user_id)),
        wire.key('first_count'): limit,
        wire.key('second_count'): used,
    }


def watched_json(service, user):
    return account_values_json(service, user['id'])
