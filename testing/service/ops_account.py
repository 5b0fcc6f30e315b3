"""Sign-in, sessions and account operations."""
import asyncio
import json
import re
import secrets
import sqlite3
import time
import uuid

import binform
import keys
import ops_interface
import passwords
import records
import snapshot_extras
from api import Refusal, operation, token_hash

DIGEST = re.compile(r'\A[0-9a-f]{64}\Z')
LOGIN = re.compile(r'\A[^@\s]+@[^@\s]+\Z')
# The text of the user update a profile change sends to related accounts.
PROFILE_CHANGED = 'profile changed'
# One-time codes and sign-in credentials stay valid this long.
CODE_LIFETIME = 24 * 3600


async def background(function, *args):
    """Runs a slow hash or a key generation off the event loop."""
    return await asyncio.get_running_loop().run_in_executor(None, function, *args)


def parse_uuid(text):
    try:
        value = uuid.UUID(text)
    except (ValueError, AttributeError, TypeError):
        return None
    return str(value)


def login_refusal(call, status, name):
    return Refusal(status, {call.wire.key('failure_code'): call.wire.code('login', name)})


def account_result(call, operation_name, code_name):
    wire = call.wire
    return {wire.key('succeeded'): False,
            wire.key('result_code'): wire.code(operation_name, code_name)}


def succeeded(call):
    return {call.wire.key('succeeded'): True}


def unique_handle(store, name):
    base = re.sub(r'[^a-z0-9]+', '.', name.lower()).strip('.') or 'user'
    handle, serial = base, 1
    while store.user_by_handle(handle) is not None:
        serial += 1
        handle = '%s%d' % (base, serial)
    return handle


def new_user_keys(service, user_id, login, password_digest):
    """(public key text, user keys text) of a fresh key pair encrypted under the digest."""
    private = keys.generate_private_key()
    encrypted = keys.encrypt_key_pair(private, password_digest)
    user_keys = keys.user_keys_bytes(user_id, login or user_id, encrypted, service.authority)
    return (keys.armoured_public_key(private.public_key()),
            binform.armour(user_keys))


def reencrypt_user_keys(service, user, old_digest, new_digest):
    """The user's key pair opened with the old digest and enciphered under the new one;
    None when it does not open (the service never held it in the clear)."""
    try:
        _, _, encrypted, _ = keys.read_user_keys(binform.unarmour(user['user_keys']))
        private = keys.decrypt_key_pair(encrypted, old_digest)
    except (keys.FormatError, ValueError, TypeError):
        return None
    encrypted = keys.encrypt_key_pair(private, new_digest)
    return binform.armour(
        keys.user_keys_bytes(user['id'], user['login'] or user['id'], encrypted, service.authority))


def sign_passports(service, user):
    """Every device of the user gets a passport for the user's current key."""
    public_key = keys.public_key_from_text(user['public_key'])
    for device in service.store.devices_of(user['id']):
        passport = binform.armour(
            keys.key_record_bytes(device['id'], user['id'], public_key, service.authority))
        service.store.run('UPDATE devices SET passport = ? WHERE id = ?', passport, device['id'])


def add_device(call, user, device_id, platform):
    store = call.store
    # text_1 is the device's operating system, as it signs in.
    store.run('INSERT OR IGNORE INTO devices (id, user_id, name, text_1, created) '
              'VALUES (?, ?, ?, ?, ?)',
              device_id, user['id'], '%s device' % (platform or 'new'), platform or None,
              time.time())
    sign_passports(call.service, store.user(user['id']))


async def rekey(call, user, credential_digest):
    """A new key pair for an account whose keys went stale (after a password reset)."""
    public_key, user_keys = await background(new_user_keys, call.service, user['id'],
                                             user['login'], credential_digest)
    call.store.update_user(user['id'], public_key=public_key, user_keys=user_keys, keys_stale=0)
    user = call.store.user(user['id'])
    sign_passports(call.service, user)
    return user


def open_session(call, user, device_id, created):
    wire = call.wire
    store = call.store
    token = secrets.token_urlsafe(32)
    store.add_session(token_hash(token), user['id'], device_id)
    call.set_cookie = token
    user = store.user(user['id'])
    return {
        wire.key('self'): records.self_json(call.service, user),
        wire.key('device'): records.device_json(call.service, store.device(device_id)),
        wire.key('service'): records.service_address_json(call.service),
        wire.key('settings'): records.settings_json(call.service, user['id']),
        wire.key('flag'): created,
    }


def peek_code(store, purpose, code):
    """The live row of a one-time code, left in place."""
    row = store.one('SELECT * FROM one_time_codes WHERE code_hash = ? AND purpose = ?',
                    token_hash(code), purpose)
    if row is None or row['expires'] < time.time():
        return None
    return row


def take_code(store, purpose, code):
    row = store.one('SELECT * FROM one_time_codes WHERE code_hash = ? AND purpose = ?',
                    token_hash(code), purpose)
    if row is None or row['expires'] < time.time():
        return None
    store.run('DELETE FROM one_time_codes WHERE code_hash = ?', row['code_hash'])
    store.run('DELETE FROM code_names WHERE code_hash = ?', row['code_hash'])
    return row


def make_code(store, purpose, user_id=None, login=None, name=None):
    """A one-time code; `name` is the name an account it opens is given."""
    code = secrets.token_urlsafe(12)
    store.run('INSERT INTO one_time_codes VALUES (?, ?, ?, ?, ?)', token_hash(code), purpose,
              user_id, login, time.time() + CODE_LIFETIME)
    if name:
        store.run('INSERT INTO code_names VALUES (?, ?)', token_hash(code), name)
    return code


def code_name(store, row):
    """The name given with a code's row, or None."""
    named = store.one('SELECT name FROM code_names WHERE code_hash = ?', row['code_hash'])
    return named['name'] if named else None


@operation('login_path', 'POST')
async def login(call):
    service, store, wire = call.service, call.store, call.wire
    if service.maintenance:
        raise login_refusal(call, 503, 'login_503')
    body = call.json()
    device_id = parse_uuid(body.get(wire.key('device_id')))
    platform = body.get(wire.key('platform'))
    if device_id is None or not isinstance(platform, str):
        raise login_refusal(call, 400, 'login_210')
    if call.session() is not None:
        raise login_refusal(call, 403, 'login_102')
    created = False
    if wire.key('credential') in body:
        credential = body[wire.key('credential')]
        row = peek_code(store, 'credential', credential) if isinstance(credential, str) else None
        if row is None:
            raise login_refusal(call, 403, 'login_105')
        login_text = row['login']
        if not row['user_id'] and not login_text:
            # The provider vouched for nobody's address: the client asks the
            # person for one and comes back with the same credential, which
            # stays valid until then. An address that has an account is
            # not the credential's to claim.
            extra = body.get(wire.key('credential_extra'))
            if not isinstance(extra, str) or not LOGIN.match(extra.strip()):
                raise login_refusal(call, 400, 'login_210')
            login_text = extra.strip().lower()
            if store.user_by_login(login_text) is not None:
                raise login_refusal(call, 403, 'account_10003')
        name = code_name(store, row)
        take_code(store, 'credential', credential)
        user = store.user(row['user_id']) if row['user_id'] else store.user_by_login(login_text)
        if user is None:
            user = await create_credential_account(call, login_text, name)
            created = True
    else:
        login_text = body.get(wire.key('login'))
        digest = body.get(wire.key('password_hash'))
        digest_2 = body.get(wire.key('password_hash_2'))
        if not all(isinstance(v, str) for v in (login_text, digest, digest_2)):
            raise login_refusal(call, 400, 'login_210')
        user = store.user_by_login(login_text.lower())
        if user is None or user['ghost'] or user['password_hash'] is None:
            await background(passwords.hash_digest, digest_2)  # same time as a real check
            raise login_refusal(call, 403, 'access_denied')
        ok = await background(passwords.matches, digest_2, user['password_hash'],
                              user['password_salt'])
        if ok and user['credential_hash'] is not None:
            ok = await background(passwords.matches, digest, user['credential_hash'],
                                  user['credential_salt'])
        if not ok:
            raise login_refusal(call, 403, 'access_denied')
        if user['credential_hash'] is None:
            value, salt = await background(passwords.hash_digest, digest)
            store.update_user(user['id'], credential_hash=value, credential_salt=salt)
        if user['keys_stale'] or not user['user_keys']:
            user = await rekey(call, user, digest)
    if user['disabled']:
        raise login_refusal(call, 403, 'login_888')
    if store.device(device_id) is None:
        add_device(call, user, device_id, platform)
    if store.device(device_id)['user_id'] != user['id']:
        raise login_refusal(call, 403, 'access_denied')
    if platform and store.device(device_id)['text_1'] is None:
        store.run('UPDATE devices SET text_1 = ? WHERE id = ?', platform, device_id)
    return open_session(call, user, device_id, created)


async def create_credential_account(call, login_text, name=None):
    """An account opened by a sign-in credential: no password yet, and a key pair
    under the empty text, which is what a credential sign-in opens it with. It
    is named as the provider's page was told, else after its address."""
    store = call.store
    user_id = str(uuid.uuid4())
    name = (name or '').strip() or login_text.split('@')[0]
    public_key, user_keys = await background(new_user_keys, call.service, user_id, login_text, '')
    store.add_user(id=user_id, login=login_text, name=name, handle=unique_handle(store, name),
                   public_key=public_key, user_keys=user_keys)
    return store.user(user_id)


@operation('logout_path', 'POST')
def logout(call):
    session = call.require_session()
    call.store.end_session(session['token_hash'])
    call.clear_cookie = True
    return {}


@operation('self_path', 'GET')
def fetch_self(call):
    return records.self_json(call.service, call.user())


@operation('snapshot_path', 'GET')
def fetch_snapshot(call):
    service, store, wire = call.service, call.store, call.wire
    user = call.user()
    peers = [records.transaction_row_json(service, row, user['id'])
             for row in store.transactions_of(user['id'], 'peer')]
    links = [records.transaction_row_json(service, row, user['id'])
             for row in store.transactions_of(user['id'], 'link')]
    related = [store.user(other) for other in records.related_user_ids(service, user['id'])]
    related = [other for other in related if other is not None]
    return {
        wire.key('transactions'): peers,
        wire.key('transaction_updates'): snapshot_extras.snapshot_updates(call, user),
        wire.key('links'): links,
        wire.key('users'): [records.user_json(service, other) for other in related],
        wire.key('devices'): [records.device_json(service, row)
                              for row in store.devices_of(user['id'])],
        wire.key('pairs'): [{wire.key('first'): other['id'], wire.key('second'): other['name']}
                            for other in related],
        wire.key('watched'): records.watched_json(service, user),
    }


@operation('notification_endpoint_path', 'GET')
def fetch_notification_endpoint(call):
    call.require_session()
    return records.service_address_json(call.service)


@operation('identifier_request_path', 'POST')
def request_identifier(call):
    session = call.require_session()
    identifier = str(uuid.uuid4())
    call.store.run('INSERT INTO identifiers VALUES (?, ?, ?)', identifier, session['user_id'],
                   time.time())
    return {call.wire.key('created_id'): identifier}


@operation('account_path', 'POST')
async def create_account(call):
    store, wire = call.store, call.wire
    login_text = call.field('login')
    name = call.field('name')
    digest = call.field('password_hash')
    digest_2 = call.field('password_hash_2')
    call.field('signup_text')
    extra_d = call.field('extra_d', required=False)
    if call.session() is not None:
        return account_result(call, 'account_create', 'login_102')
    login_text = login_text.strip().lower()
    if not LOGIN.match(login_text):
        return account_result(call, 'account_create', 'account_210')
    if not name.strip():
        return account_result(call, 'account_create', 'account_220')
    if not (DIGEST.match(digest) and DIGEST.match(digest_2)):
        return account_result(call, 'account_create', 'account_213')
    existing = store.user_by_login(login_text)
    if existing is not None and not existing['ghost']:
        return account_result(call, 'account_create', 'account_10003')
    user_id = existing['id'] if existing else str(uuid.uuid4())
    value, salt = await background(passwords.hash_digest, digest_2)
    value_c, salt_c = await background(passwords.hash_digest, digest)
    public_key, user_keys = await background(new_user_keys, call.service, user_id, login_text,
                                             digest)
    fields = dict(login=login_text, name=name.strip(), signup_text=call.field('signup_text'),
                  extra_d=extra_d, password_hash=value, password_salt=salt,
                  credential_hash=value_c, credential_salt=salt_c, public_key=public_key,
                  user_keys=user_keys, keys_stale=0, ghost=0)
    # The checks above were made before the slow steps; another request may have
    # taken the login (or the handle) meanwhile.
    again = store.user_by_login(login_text)
    if again is not None and not again['ghost']:
        return account_result(call, 'account_create', 'account_10003')
    try:
        if existing:
            store.update_user(user_id, **fields)
        else:
            store.add_user(id=user_id, handle=unique_handle(store, name), **fields)
    except sqlite3.IntegrityError:
        return account_result(call, 'account_create', 'account_10003')
    return {wire.key('succeeded'): True, wire.key('result_text'): user_id}


@operation('password_path', 'POST')
async def change_password(call):
    store = call.store
    user = call.user()
    session = call.session()
    old = call.field('old_password_hash')
    new = call.field('new_password_hash')
    new_2 = call.field('new_password_hash_2')
    if not (DIGEST.match(new) and DIGEST.match(new_2)):
        raise Refusal(400, text='malformed digests')
    ok = await background(passwords.matches, old, user['credential_hash'],
                          user['credential_salt'])
    if not ok:
        return account_result(call, 'password_change', 'access_denied')
    user_keys = await background(reencrypt_user_keys, call.service, user, old, new)
    value, salt = await background(passwords.hash_digest, new_2)
    value_c, salt_c = await background(passwords.hash_digest, new)
    fields = dict(password_hash=value, password_salt=salt, credential_hash=value_c,
                  credential_salt=salt_c)
    if user_keys is None:
        fields['keys_stale'] = 1
    else:
        fields['user_keys'] = user_keys
    store.update_user(user['id'], **fields)
    store.run('DELETE FROM sessions WHERE user_id = ? AND token_hash != ?', user['id'],
              session['token_hash'])
    return succeeded(call)


@operation('password_reset_path', 'POST')
async def reset_password(call):
    store, wire = call.store, call.wire
    code = call.field('code')
    digest_2 = call.field('password_hash')
    if not DIGEST.match(digest_2):
        raise Refusal(400, text='malformed digest')
    row = take_code(store, 'reset', code)
    if row is None:
        # An unknown or spent code is a wrong code: access denied, not a taken login.
        raise Refusal(403, {wire.key('failure_code'): wire.code('password_reset',
                                                               'access_denied')})
    user = store.user(row['user_id'])
    if user is None or user['disabled']:
        raise Refusal(403, {wire.key('failure_code'): wire.code('password_reset',
                                                               'access_denied')})
    value, salt = await background(passwords.hash_digest, digest_2)
    # The login-bound digest and the key pair cannot be carried over without the
    # old password: the next sign-in sets the digest and makes new keys.
    store.update_user(user['id'], password_hash=value, password_salt=salt, credential_hash=None,
                      credential_salt=None, keys_stale=1)
    store.end_sessions_of(user['id'])
    return {}


@operation('profile_path', 'POST')
def update_profile(call):
    store = call.store
    user = call.user()
    name = call.field('name').strip()
    handle = call.field('handle').strip()
    if not name or not handle:
        raise Refusal(400, text='empty name or handle')
    other = store.user_by_handle(handle)
    if other is not None and other['id'] != user['id']:
        return account_result(call, 'profile', 'account_10005')
    store.update_user(user['id'], name=name, handle=handle)
    ops_interface.announce_user_update(call, user['id'], PROFILE_CHANGED)
    return succeeded(call)


@operation('text_submission_path', 'POST')
def submit_text(call):
    wire = call.wire
    if call.session() is None:
        raise Refusal(403, text='not signed in')
    subject = call.field('subject')
    if not subject.strip():
        raise Refusal(400, text='empty subject')
    row = take_code(call.store, 'redeem', subject)
    if row is None:
        raise Refusal(403, text='unknown code')
    record_text(call, {'subject': subject})
    return {wire.key('subject'): subject, wire.key('extra_a'): row['login'] or '',
            wire.key('detail'): 'redeemed'}


def record_text(call, value, user_id=None):
    if user_id is None:
        session = call.session()
        user_id = session['user_id'] if session else None
    call.store.run('INSERT INTO account_texts (user_id, route, body, created) VALUES (?, ?, ?, ?)',
                   user_id, call.route.name, json.dumps(value), time.time())


def stored_text_operation(route_name, method, members):
    """An operation that keeps one to three texts of the signed-in account."""
    def serve(call):
        call.require_session()
        record_text(call, {name: call.field(name) for name in members})
        return {}
    operation(route_name, method)(serve)


stored_text_operation('text_a_path', 'POST', ('tag',))
stored_text_operation('text_b_path', 'POST', ('value_text',))
stored_text_operation('text_c_path', 'POST', ('value_text',))
stored_text_operation('text_put_path', 'PUT', ('reference',))
stored_text_operation('texts_path', 'POST', ('label', 'note', 'extra_a'))


@operation('document_path', 'PUT')
def put_document(call):
    """One resource, two body shapes: a wrapped document text or a list of list pairs."""
    call.require_session()
    body = call.json()
    lists = body.get(call.wire.key('lists'))
    if lists is None and call.wire.key('document') not in body:
        raise Refusal(400, text='neither a document nor lists')
    if lists is not None and not isinstance(lists, list):
        raise Refusal(400, text='lists is not an array')
    record_text(call, body)
    return {}
