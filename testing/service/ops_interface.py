"""What the desktop client's own entries ask of the service: the account's
values (link host and address template, link storage, level) and their
changes, user events pushed to related accounts.

The tables of this module are made on first use in the service's store."""
import records

SCHEMA = '''
CREATE TABLE IF NOT EXISTS account_levels (
  user_id TEXT PRIMARY KEY,
  level INTEGER NOT NULL
);
'''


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
    scheme, rest = service.link_base.split('://', 1)
    host, _, path = rest.partition('/')
    return host, '%s://%%s/%s/%%s' % (scheme, path) if path else '%s://%%s/%%s' % scheme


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
