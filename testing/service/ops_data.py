"""Users, devices, endpoints, transactions and links."""
import json
import secrets
import time
import urllib.parse
import uuid

import records
import transfers
from api import Refusal, operation
from ops_account import LOGIN, parse_uuid, unique_handle


def statuses(wire):
    """The statuses a transaction can have, by name."""
    table = wire.table['codes']['transaction_status']
    return {name: value for name, value in table.items() if not name.startswith('_')}


def over(wire):
    """The statuses a status update cannot change any more."""
    named = statuses(wire)
    return tuple(named[name] for name in ('finished', 'rejected', 'canceled', 'failed', 'deleted'))


def ends(wire):
    """The statuses that end a transaction for a reason worth keeping."""
    named = statuses(wire)
    return tuple(named[name] for name in ('rejected', 'canceled', 'failed'))


def keep_end(call, record, before, status):
    """The first end of a transaction keeps why it ended, as the device that
    ended it says, and which device that was: a device that starts again
    later tells its person why from the record. A later end changes neither."""
    if status not in ends(call.wire) or before in over(call.wire):
        return
    reason = call.field('end_reason', required=False)
    record['end_reason'] = (reason or '')[:END_REASON_MAX]
    session = call.require_session()
    record['end_device'] = session['device_id']
    record['end_user'] = session['user_id']
    refusal = end_refusal(call, status)
    if refusal is not None:
        record['end_refusal'] = refusal


def end_refusal(call, status):
    """Why the recipient's device refused the files, as the update says with a
    canceled status: its cause (a short text) and two sizes, told to both
    parties. Anything else of that member is a bad request."""
    refusal = call.field('end_refusal', dict, required=False)
    if refusal is None or status != statuses(call.wire)['canceled']:
        return None
    wire = call.wire
    cause = refusal.get(wire.key('cause'))
    sizes = [refusal.get(wire.key(name)) for name in ('number_a', 'number_b')]
    if not isinstance(cause, str) or not cause or len(cause) > REFUSAL_CAUSE_MAX or not all(
            isinstance(n, int) and not isinstance(n, bool) and 0 <= n < 2 ** 63 for n in sizes):
        raise Refusal(400, text='a refusal has the wrong form')
    return {wire.key('cause'): cause, wire.key('number_a'): sizes[0],
            wire.key('number_b'): sizes[1]}


def finished_statuses(wire):
    """The statuses after which a transaction needs nothing more of anyone."""
    named = statuses(wire)
    return tuple(named[name] for name in
                 ('finished', 'rejected', 'canceled', 'failed', 'finished_stored'))


# A reason is a sentence for a person: a longer one is cut.
END_REASON_MAX = 1000
# A refusal's cause is a word of the wire table's, or a later version's.
REFUSAL_CAUSE_MAX = 64
# Link shares: the default quota of one account in bytes.
DEFAULT_LINK_QUOTA = 100 * 1024 ** 3


def visible_transaction(call, tx_id, kind=None):
    """The transaction's row when the signed-in user takes part in it, else a 404."""
    user_id = call.require_session()['user_id']
    row = call.store.transaction(tx_id)
    if row is None or (kind and row['kind'] != kind) or user_id not in (row['sender_id'],
                                                                        row['recipient_id']):
        raise Refusal(404, text='no such transaction')
    return row


def announce(call, kind, record):
    """Tells subscribers (the notification channel) of a changed transaction."""
    parties = {record.get('sender_id'), record.get('recipient_id')} - {None}
    for party in parties:
        call.service.publish(kind + '_transaction', [party],
                             records.wire_record(call.service, kind, record, party))


def introduce(call, one, other):
    """Two people who exchange their first transfer become each other's
    contacts, as the service promises: each side's clients hear of the
    other through a user update (no detail), fetch them and list them, so a
    search finds them by name."""
    exchanged = call.store.one(
        "SELECT COUNT(*) AS n FROM transactions WHERE kind = 'peer' AND "
        "((sender_id = ? AND recipient_id = ?) OR (sender_id = ? AND recipient_id = ?))",
        one, other, other, one)
    if exchanged is None or exchanged['n'] != 1:
        return
    wire = call.wire
    for told, about in ((one, other), (other, one)):
        call.service.publish('user_update', [told], {wire.key('user_id'): about})


def stored(row):
    return json.loads(row['record'])


@operation('probe_path', 'GET')
def probe(call):
    wire = call.wire
    return {wire.key('mode'): True, wire.key('note'): ''}


# --- users ---------------------------------------------------------------------

@operation('user_probe_path', 'GET')
def user_exists(call):
    user = call.store.user_by_any(call.params['user'])
    if user is None or user['ghost']:
        raise Refusal(404, text='no such user')
    return {}


@operation('user_key_probe_path', 'GET')
def user_key_exists(call):
    user = call.store.user(call.params['key']) or call.store.user_by_handle(call.params['key'])
    if user is None:
        raise Refusal(404, text='no such user')
    return {}


@operation('user_path', 'GET')
def fetch_user(call):
    user = call.store.user(call.params['user'])
    if user is None:
        raise Refusal(404, text='no such user')
    return records.user_json(call.service, user)


@operation('user_by_key_path', 'GET')
def fetch_user_by_key(call):
    user = call.store.user_by_any(call.params['key'])
    if user is None:
        raise Refusal(404, text='no such user')
    return records.user_json(call.service, user)


@operation('users_path', 'POST')
def fetch_users(call):
    ids = call.field('ids', list)
    found = []
    for user_id in ids:
        user = call.store.user(user_id) if isinstance(user_id, str) else None
        if user is not None:
            found.append(records.user_json(call.service, user))
    return {call.wire.key('users_found'): found}


@operation('user_list_path', 'GET')
def fetch_user_list(call):
    user_id = call.require_session()['user_id']
    users = [call.store.user(other) for other in records.related_user_ids(call.service, user_id)]
    return {call.wire.key('users'): [records.user_json(call.service, u) for u in users if u]}


@operation('devices_path', 'GET')
def fetch_devices(call):
    user_id = call.require_session()['user_id']
    return {call.wire.key('devices'): [records.device_json(call.service, row)
                                       for row in call.store.devices_of(user_id)]}


@operation('links_list_path', 'GET')
def fetch_links(call):
    user_id = call.require_session()['user_id']
    rows = call.store.transactions_of(user_id, 'link')
    if not call.params.get('_suffix'):
        rows = [row for row in rows if row['status'] not in finished_statuses(call.wire)]
    return {call.wire.key('links'): [records.transaction_row_json(call.service, row, user_id)
                                     for row in rows]}


@operation('blob_path', 'GET')
def fetch_blob(call):
    from aiohttp import web
    row = call.store.one('SELECT content FROM blobs WHERE id = ?', call.params['blob'])
    if row is None:
        raise Refusal(404, text='no such blob')
    return web.Response(body=row['content'], content_type='application/octet-stream')


@operation('user_search_path', 'GET')
def search_users(call):
    wire = call.wire
    call.require_session()
    query = urllib.parse.parse_qs(call.request.query_string, keep_blank_values=True)

    def number(name, default):
        try:
            return int(query.get(wire.query(name), [default])[0])
        except ValueError:
            raise Refusal(400, text='not a number') from None
    text = query.get(wire.query('query_text'), [''])[0].lower()
    first = number('query_number_1', 0)
    count = number('query_number_2', 10)
    rows = call.store.all('SELECT * FROM users WHERE ghost = 0 ORDER BY name, id')
    matches = [row for row in rows if text in row['name'].lower()
               or text in row['handle'].lower() or text == (row['login'] or '')]
    # The first number is how many, the second where to start.
    start, limit = max(count, 0), max(first, 0) or 10
    return {wire.key('users_found'): [records.user_json(call.service, row)
                                      for row in matches[start:start + limit]]}


@operation('raw_text_path', 'POST')
def send_raw_text(call):
    session = call.session()
    call.store.run('INSERT INTO account_texts (user_id, route, body, created) VALUES (?, ?, ?, ?)',
                   session['user_id'] if session else None, call.route.name,
                   call.raw_body.decode('utf-8', errors='replace'), time.time())
    return {}


@operation('text_path', 'GET')
def link_suffix(call):
    """The account's link suffix (store.link_suffix), the same at every sign-in."""
    user = call.user()
    return {call.wire.key('value'): call.store.link_suffix(user['id'])}


# --- devices and endpoints -------------------------------------------------------

def own_device(call, device_text):
    user_id = call.require_session()['user_id']
    device_id = parse_uuid(device_text)
    device = call.store.device(device_id) if device_id else None
    if device is None or device['user_id'] != user_id:
        raise Refusal(404, text='no such device')
    return device


@operation('device_path', 'GET')
def fetch_device(call):
    return records.device_json(call.service, own_device(call, call.params['device']))


@operation('device_path', 'PUT')
def update_device(call):
    device = own_device(call, call.params['device'])
    name = call.field('tag_a')
    text_1 = call.field('tag_b')
    text_2 = call.field('tag_c')
    call.store.run('UPDATE devices SET name = ?, text_1 = ?, text_2 = ? WHERE id = ?',
                   name or device['name'], text_1 or device['text_1'], text_2 or device['text_2'],
                   device['id'])
    return records.device_json(call.service, call.store.device(device['id']))


def endpoint_list(call, name):
    values = call.field(name, list)
    out = []
    for item in values:
        if not isinstance(item, dict):
            raise Refusal(400, text='an endpoint is not an object')
        addr = item.get(call.wire.key('addr'))
        port = item.get(call.wire.key('port'))
        if not isinstance(addr, str) or not isinstance(port, int) or not 0 <= port <= 65535:
            raise Refusal(400, text='a malformed endpoint')
        out.append([addr, port])
    return out


@operation('endpoints_path', 'PUT')
def update_endpoints(call):
    device = own_device(call, call.field('device'))
    endpoints = {'first': endpoint_list(call, 'endpoints_1'),
                 'second': endpoint_list(call, 'endpoints_2')}
    call.store.run('UPDATE devices SET endpoints = ? WHERE id = ?', json.dumps(endpoints),
                   device['id'])
    # The notification channel tells the peers of the device's open transactions.
    call.service.publish('device_endpoints', [device['user_id']],
                         dict(endpoints, device_id=device['id']))
    return {}


@operation('endpoint_path', 'GET')
def fetch_endpoint(call):
    call.require_session()
    device_id = parse_uuid(call.params['target'])
    device = call.store.device(device_id) if device_id else None
    endpoints = json.loads(device['endpoints']) if device else {}
    listed = endpoints.get('first', []) + endpoints.get('second', [])
    if not listed:
        raise Refusal(404, text='no endpoint known')
    host, port = listed[0]
    wire = call.wire
    return {wire.key('host_text'): host, wire.key('value_1'): port,
            wire.key('value_2'): len(listed)}


# --- peer transactions -----------------------------------------------------------

def recipient_of(call, reference):
    """The recipient named by identifier, handle or login; an unknown address gets
    a placeholder account that signing up later claims. (user, newly made)."""
    store = call.store
    user = store.user_by_any(reference)
    if user is not None:
        return user, False
    address = reference.strip().lower()
    if not LOGIN.match(address):
        raise Refusal(404, text='no such recipient')
    user_id = str(uuid.uuid4())
    name = address.split('@')[0]
    store.add_user(id=user_id, login=address, name=name, handle=unique_handle(store, name),
                   ghost=1)
    return store.user(user_id), True


def string_list(call, name):
    values = call.field(name, list)
    if not all(isinstance(v, str) for v in values):
        raise Refusal(400, text='a list member is not a text')
    return values


def new_peer_record(call, sender, recipient, files, total, count, directory, device_id, note,
                    recipient_device):
    now = time.time()
    return {
        'id': str(uuid.uuid4()), 'sender_id': sender['id'], 'text_1': sender['name'],
        'sender_device_id': device_id, 'recipient_id': recipient['id'],
        'text_2': recipient['name'], 'recipient_device_id': recipient_device or records.NIL_UUID,
        'text_3': '', 'text_4': note, 'files': files, 'number_1': total, 'number_2': count,
        'real_1': now, 'real_2': now, 'flag_1': directory,
        # An address without an account receives through the stored copy only.
        'has_extra': bool(recipient['ghost']),
        'peer_endpoint': {'user_id': '', 'device_id': records.NIL_UUID}, 'status': 0,
        'flag_2': False, 'flag_3': False,
    }


@operation('transactions_path', 'POST')
def create_peer_transaction(call):
    session = call.require_session()
    sender = call.store.user(session['user_id'])
    recipient, _ = recipient_of(call, call.field('recipient_ref'))
    record = new_peer_record(call, sender, recipient, string_list(call, 'files'),
                             call.field('number_1', int), 0, False, session['device_id'],
                             call.field('note'), None)
    call.store.add_transaction(record['id'], 'peer', sender['id'], recipient['id'], 0, record)
    announce(call, 'peer', record)
    return {call.wire.key('created_id'): record['id']}


def save_peer(call, tx_id):
    wire = call.wire
    session = call.require_session()
    sender = call.store.user(session['user_id'])
    recipient, made = recipient_of(call, call.field('recipient_ref'))
    device_id = parse_uuid(call.field('device_id'))
    recipient_device = call.field('recipient_device_id', required=False)
    if device_id is None or (recipient_device is not None and parse_uuid(recipient_device) is None):
        raise Refusal(400, text='a malformed identifier')
    fields = dict(files=string_list(call, 'files'), total=call.field('number_1', int),
                  count=call.field('number_2', int), directory=call.field('flag_1', bool),
                  device_id=device_id, note=call.field('note'),
                  recipient_device=parse_uuid(recipient_device) if recipient_device else None)
    if tx_id is None:
        record = new_peer_record(call, sender, recipient, **fields)
        # A described transaction is created (1): receivers never expect status 0.
        record['status'] = 1
        call.store.add_transaction(record['id'], 'peer', sender['id'], recipient['id'], 1, record)
    else:
        row = visible_transaction(call, tx_id, 'peer')
        if row['sender_id'] != sender['id']:
            raise Refusal(403, text='only the sender saves a transaction')
        record = stored(row)
        if recipient['ghost']:
            record['has_extra'] = True
        record.update(recipient_id=recipient['id'], text_2=recipient['name'],
                      files=fields['files'], number_1=fields['total'], number_2=fields['count'],
                      flag_1=fields['directory'], sender_device_id=device_id,
                      text_4=fields['note'], real_2=time.time())
        if fields['recipient_device']:
            record['recipient_device_id'] = fields['recipient_device']
        if record['status'] == 0:
            record['status'] = 1
        call.store.save_transaction(tx_id, record)
    announce(call, 'peer', record)
    if not recipient['ghost'] and recipient['id'] != sender['id']:
        introduce(call, sender['id'], recipient['id'])
    return {wire.key('created_id'): record['id'],
            wire.key('recipient'): records.user_json(call.service, recipient),
            wire.key('recipient_flag'): made}


@operation('transaction_save_path', 'POST')
def save_new_peer_transaction(call):
    return save_peer(call, None)


@operation('transaction_item_path', 'PUT')
def save_peer_transaction(call):
    return save_peer(call, call.params['transaction'])


@operation('peer_transaction_path', 'GET')
def fetch_peer_transaction(call):
    row = visible_transaction(call, call.params['transaction'], 'peer')
    return records.transaction_row_json(call.service, row, call.require_session()['user_id'])


@operation('relay_endpoint_path', 'GET')
def fetch_relay_endpoint(call):
    """Where the two devices of a peer transaction meet when no direct road exists."""
    row = visible_transaction(call, call.params['transaction'], 'peer')
    if row['deleted']:
        raise Refusal(410, text='the transaction was deleted')
    if call.service.relay_address is None:
        raise Refusal(404, text='no relay runs here')
    host, port = call.service.relay_address
    return {call.wire.key('host'): host, call.wire.key('port'): port}


def peer_list(call, statuses=None):
    user_id = call.require_session()['user_id']
    rows = call.store.transactions_of(user_id, 'peer')
    if statuses is not None:
        rows = [row for row in rows if row['status'] in statuses]
    return {call.wire.key('peer_transactions'): [records.transaction_row_json(call.service, row,
                                                                              user_id)
                                                 for row in rows]}


@operation('transactions_path', 'GET')
def fetch_peer_transactions(call):
    return peer_list(call)


@operation('transactions_filter_path', 'GET')
def fetch_filtered_transactions(call):
    try:
        statuses = json.loads(call.params['statuses'])
    except ValueError:
        raise Refusal(400, text='the status filter is not JSON') from None
    if not isinstance(statuses, list) or not all(isinstance(s, int) for s in statuses):
        raise Refusal(400, text='the status filter is not a list of numbers')
    return peer_list(call, statuses)


@operation('transaction_update_path', 'POST')
def update_transaction(call):
    session = call.require_session()
    row = visible_transaction(call, call.field('transaction_id'))
    record = stored(row)
    status = call.field('mode', int, required=False)
    flag = call.field('opt_flag', bool, required=False)
    if status is not None and status not in statuses(call.wire).values():
        raise Refusal(400, text='no such status')
    if status is not None and status != record['status'] and record['status'] in over(call.wire):
        # The first end holds: a side that ends the transaction otherwise
        # after the other learns how it ended from the record.
        raise Refusal(409, text='the transaction is over')
    if status is not None:
        if status in (statuses(call.wire)['accepted'], statuses(call.wire)['rejected']):
            device_id = parse_uuid(call.field('device_id'))
            device = call.store.device(device_id) if device_id else None
            if device is None or device['user_id'] != session['user_id']:
                raise Refusal(403, text='not a device of the signed-in user')
            if row['kind'] == 'peer' and session['user_id'] == row['recipient_id']:
                record['recipient_device_id'] = device_id
                record['text_3'] = call.field('info_4')
        keep_end(call, record, record['status'], status)
        record['status'] = status
    if flag is not None and row['kind'] == 'peer':
        record['flag_3'] = flag
    if (status == statuses(call.wire)['finished_stored'] and row['kind'] == 'peer'
            and call.service.storage):
        call.service.storage.mark_stored(row['id'], record)
    record['real_2'] = time.time()
    call.store.save_transaction(row['id'], record)
    announce(call, row['kind'], record)
    if flag is not None and row['kind'] == 'peer':
        # The record only ever opens a transaction's pause; this event also
        # lifts it.
        call.service.publish('transaction_status', [record.get('sender_id'),
                                                     record.get('recipient_id')],
                             {call.wire.key('transaction_id'): row['id'],
                              call.wire.key('flag'): flag})
    answer = transfers.update_answer(call, row, record, status)
    if flag is not None:
        answer[call.wire.key('opt_flag')] = flag
    if status is None and flag is None and call.service.storage:
        # An update without news asks where the stored copy lives: the blocks of
        # a transfer, or the whole of one for a recipient without an account.
        if record.get('has_extra') and row['sender_id'] == session['user_id']:
            location = call.service.storage.location(session['user_id'], 'transfer', row['id'],
                                                     transfers.stored_name(record))
        else:
            location = call.service.storage.location(session['user_id'], 'transfer', row['id'],
                                                     'blocks', kind='bucket')
        if location:
            answer[call.wire.key('location')] = location
    return answer


@operation('transaction_values_path', 'POST')
def update_transaction_progress(call):
    row = visible_transaction(call, call.params['transaction'])
    record = stored(row)
    progress = call.field('real_value', float, required=False)
    status = call.field('mode', int, required=False)
    toggle = call.field('toggle', bool, required=False)
    if status is not None and status not in statuses(call.wire).values():
        raise Refusal(400, text='no such status')
    if progress is not None:
        record['progress'] = float(progress)
    if status is not None:
        keep_end(call, record, record['status'], status)
        record['status'] = status
    if toggle is not None and row['kind'] == 'link':
        record['option_flag'] = toggle
    call.store.save_transaction(row['id'], record)
    return {}


@operation('transaction_by_id_path', 'POST')
def update_transaction_by_id(call):
    row = visible_transaction(call, call.params['transaction'])
    if row['deleted']:
        raise Refusal(410, text='the transaction was deleted')
    call.store.run('UPDATE transactions SET updated = ? WHERE id = ?', time.time(), row['id'])
    return {}


@operation('transaction_path', 'GET')
def fetch_transaction(call):
    wire = call.wire
    if call.params['word'] not in (wire.word('transaction_full'), wire.word('transaction_brief')):
        raise Refusal(404, text='no such view')
    row = visible_transaction(call, call.params['transaction'])
    if row['deleted']:
        raise Refusal(410, text='the transaction was deleted')
    return records.transaction_row_json(call.service, row, call.require_session()['user_id'])


# --- links -----------------------------------------------------------------------

def link_files(call):
    files = call.field('files', list)
    out = []
    for item in files:
        if (not isinstance(item, list) or len(item) != 2 or not isinstance(item[0], str)
                or not isinstance(item[1], int) or isinstance(item[1], bool) or item[1] < 0):
            raise Refusal(400, text='a malformed file entry')
        out.append([item[0], item[1]])
    return out


def quota_refusal(call, used, limit):
    wire = call.wire
    return Refusal(402, {wire.key('reason'): 'link storage quota exceeded',
                         wire.key('number_a'): used, wire.key('number_b'): limit})


def save_link_operation(call, link_id):
    service, store, wire = call.service, call.store, call.wire
    session = call.require_session()
    name = call.field('tag_a')
    files = link_files(call)
    note = call.field('note')
    flag = call.field('link_flag', bool)
    size = sum(size for _, size in files)
    used, limit = service.link_usage(session['user_id'], exclude=link_id)
    if used + size > limit:
        raise quota_refusal(call, used, limit)
    now = time.time()
    if link_id is None:
        short = secrets.token_urlsafe(8)
        record = {
            'link_id': str(uuid.uuid4()), 'count_a': 0, 'real_1': now, 'files': files,
            'text_a': name, 'text_b': short, 'real_2': now,
            'text_c': service.link_address(short), 'sender_device_id': session['device_id'],
            'sender_id': session['user_id'], 'text_d': note, 'status': 0, 'option_flag': flag,
        }
        store.add_transaction(record['link_id'], 'link', session['user_id'], None, 0, record)
    else:
        row = visible_transaction(call, link_id, 'link')
        record = stored(row)
        record.update(files=files, text_a=name, text_d=note, option_flag=flag, real_2=now)
        store.save_transaction(link_id, record)
    announce(call, 'link', record)
    answer = {wire.key('link_key'): records.wire_record(service, 'link', record,
                                                        call.require_session()['user_id'])}
    location = service.storage and service.storage.location(
        session['user_id'], 'link', record['link_id'], name)
    if location:
        answer[wire.key('location')] = location
    return answer


@operation('links_path', 'POST')
def save_new_link(call):
    return save_link_operation(call, None)


@operation('link_item_path', 'PUT')
def save_link(call):
    return save_link_operation(call, call.params['link'])


@operation('link_text_path', 'POST')
def request_link_text(call):
    session = call.require_session()
    used, limit = call.service.link_usage(session['user_id'])
    if used >= limit:
        raise quota_refusal(call, used, limit)
    return {call.wire.key('link_text'): call.service.link_address(secrets.token_urlsafe(8))}


def link_transaction(call):
    row = visible_transaction(call, call.params['transaction'], 'link')
    return records.transaction_row_json(call.service, row, call.require_session()['user_id'])


operation('link_transaction_path', 'GET')(link_transaction)
operation('link_transaction_path', 'POST')(link_transaction)
