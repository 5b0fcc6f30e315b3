"""The table: every road a transfer takes, with the events that can meet it
there, in the order the cases are reported. Each cases_*.py file holds the
cases of one road (cases_peer.py the events every road between two devices
meets); a new case is a function there, or in a new file, and one line here."""
import cases_big as big
import cases_harness
import cases_link as link
import cases_loopback as loopback
import cases_own_device as own_device
import cases_peer as peer
import cases_rejoin as rejoin
import cases_relay as relay
import cases_store as store
import cases_stored_only as stored_only
import cases_veth as veth
import netns
from cases import (need_cloud, need_driver, need_link, need_objectstore, need_peer, need_root,
                   need_store)

# Faults this table found in code it does not own, reported and not mended yet: the
# case runs, and a failure shows as skipped with this text (TOLVANE_E2E_STRICT=1
# counts it as failed).
KNOWN_FAULTS = {
}

PEER = [need_driver, need_peer]
NS = [lambda: netns.available()]
STORE = [need_store, need_objectstore]
LINK = [need_driver, need_link, need_objectstore]


def table():
    """[(name, prerequisites, body)], in the order they are reported."""
    rows = [('harness.reach', NS, cases_harness.reach_case)]
    for event in ('none', 'kill9_sender', 'kill9_receiver', 'pause_resume', 'cancel_sender',
                  'cancel_receiver', 'service_restart', 'reject', 'second_signin'):
        rows.append(('loopback.' + event, PEER, peer.peer_case('loopback', event)))
    rows.append(('loopback.disk_full', PEER + NS + [need_root], loopback.disk_full_case))
    rows.append(('loopback.disk_fills', PEER + NS + [need_root], loopback.disk_fills_case))
    rows.append(('loopback.colliding_names', PEER, loopback.colliding_names_case))
    rows.append(('loopback.rewritten_in_place', PEER, loopback.rewritten_in_place_case))
    rows.append(('loopback.kill9_after_placing', PEER, loopback.placement_case('placed')))
    rows.append(('loopback.kill9_after_creating', PEER, loopback.placement_case('created')))
    rows.append(('loopback.kill9_receiver_often', PEER + NS, loopback.placement_case('often')))
    rows.append(('loopback.ended_reasons', PEER, loopback.ended_reasons_case))
    rows.append(('loopback.big_folder_kill9_receiver', PEER, big.big_folder_case))
    for call in ('version', 'file_set', 'blocks'):
        rows.append(('loopback.held_' + call, PEER, loopback.held_call_case(call)))
    rows.append(('loopback.channel_drop', PEER + NS, loopback.channel_drop_case))
    rows.append(('loopback.two_at_once', PEER, loopback.two_at_once_case))
    rows.append(('loopback.presence_flap', PEER + NS, loopback.presence_case(True)))
    rows.append(('loopback.presence_away_connected', PEER + NS, loopback.presence_case(False)))
    rows.append(('loopback.garbage', PEER, loopback.garbage_case(False)))
    rows.append(('loopback.wrong_acceptance', PEER, loopback.wrong_acceptance_case))
    rows.append(('store.fallback_garbage', PEER + STORE, loopback.garbage_case(True)))
    for event in ('none', 'cut', 'kill9_receiver', 'pause_resume', 'cancel_receiver'):
        rows.append(('veth.' + event, PEER + NS, peer.peer_case('veth', event)))
    rows.append(('veth.stalled_peers', PEER + NS, veth.stalled_peers_case))
    for name, at, away, heard, stored in rejoin.rounds():
        rows.append(('veth.rejoin_' + name, PEER + NS + ([need_store] if stored else []),
                     rejoin.rejoin_case(at, away, heard, stored)))
    for event in ('none', 'cut', 'stall', 'kill9_sender', 'service_restart'):
        rows.append(('relay.' + event, PEER + NS, peer.peer_case('relay', event)))
    rows.append(('relay.unreached', PEER + NS + STORE, relay.unreached_case))
    for event in ('none', 'kill9_sender', 'kill9_receiver', 'service_restart', 'cancel_sender',
                  'reject'):
        rows.append(('store.' + event, PEER + STORE, store.store_case(event)))
    for event in ('none', 'kill9_sender', 'service_restart', 'cancel_sender'):
        rows.append(('link.' + event, LINK, link.link_case(event)))
    rows.append(('store.fallback', PEER + STORE, store.fallback_case))
    rows.append(('store.channel_drop', PEER + NS + STORE, store.stored_channel_drop_case))
    rows.append(('store.recipient_back', PEER + NS + STORE, store.recipient_back_case))
    for how in ('quit', 'kill9'):
        rows.append(('store.recipient_gone_' + how, PEER + NS + STORE,
                     store.recipient_gone_case(how)))
    rows.append(('store.recipient_gone_channel_drop', PEER + NS + STORE,
                 store.recipient_gone_channel_case))
    rows.append(('stored_only.none', PEER + [need_store, need_cloud, need_objectstore],
                 stored_only.stored_only_case))
    rows.append(('link.failed_report', LINK, link.failed_link_case))
    rows.append(('loopback.links', PEER, loopback.links_case))
    for event in ('none', 'cancel_receiver'):
        rows.append(('own_device.' + event, PEER, peer.peer_case('own_device', event)))
    rows.append(('own_device.signin_elsewhere', PEER, own_device.signin_elsewhere_case))
    return rows
