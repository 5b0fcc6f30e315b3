"""What the desktop client's own entries ask of the service: user events
pushed to related accounts."""
import records


# --- user events -------------------------------------------------------------

def announce_user_update(call, user_id, detail):
    """The users related to `user_id` hear that the user changed, with a text
    (a user update with a detail): their clients fetch the user again and
    tell their interface."""
    wire = call.wire
    related = records.related_user_ids(call.service, user_id)
    call.service.publish('user_update', related,
                         {wire.key('user_id'): user_id, wire.key('detail'): detail})
