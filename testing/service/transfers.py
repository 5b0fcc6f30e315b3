"""Transfer locations in the answers of status updates.

A recipient that accepts a peer transaction whose files are in the stored
copy (the record names it: has_extra) learns from the answer where it reads
them: the answer carries a location granted to the recipient. Any other
update answers without one, which tells the recipient that there is no
stored copy and that it fetches the files from the sending device.
"""

from storage import stored_name

ACCEPTED = 2


def update_answer(call, row, record, status):
    """The members a status update's answer gains (a dict, often empty)."""
    storage = call.service.storage
    if status != ACCEPTED or row['kind'] != 'peer' or not storage or not record.get('has_extra'):
        return {}
    if call.require_session()['user_id'] != row['recipient_id']:
        return {}
    location = storage.location(row['recipient_id'], 'transfer', row['id'], stored_name(record))
    return {call.wire.key('location'): location} if location else {}
