"""What a snapshot carries beyond the stored rows: the peer transactions
changed since the session's previous snapshot."""
import time

import records

# Previous snapshot time of each session, by the hash of its cookie.
_snapshot_times = {}


def snapshot_updates(call, user):
    """The peer transactions of `user` changed since this session's previous
    snapshot; none on the session's first one."""
    session = call.require_session()
    now = time.time()
    since = _snapshot_times.get(session['token_hash'])
    _snapshot_times[session['token_hash']] = now
    if since is None:
        return []
    return [records.transaction_row_json(call.service, row, user['id'])
            for row in call.store.transactions_of(user['id'], 'peer')
            if row['updated'] >= since]

