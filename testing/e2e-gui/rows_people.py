"""The rows of the people a send goes to: one send with a typed message to
several people, and a transfer the recipient declines. Every row checks the
bytes on disk, the service's record and the screen."""
import os

import cases
import checks
import flows
import harness
import record
import rows
import rows_sending as sending
from harness import Failure

# Texts the client shows (its own constants, as a person reads them).
DECLINE_BUTTON = 'Decline'
DECLINED = 'Declined'
# What Ada types into the message field: what the recipients' engines must hold.
MESSAGE = 'Photos from Sunday, see you soon'


def type_message(computer, text):
    """A click on the send view's message field, then the text typed."""
    field = computer.wait_part('the message field', name=sending.MESSAGE_FIELD,
                               role=flows.FIELD_ROLES)
    flows.click(computer, field)
    computer.desktop.type(text)
    computer.wait_part('the typed message', contains=text)
    computer.desktop.shot('%s-message-typed' % computer.label)


def wait_items(computer, status, count, what):
    """`count` transfers in the panel's list whose status picture says `status`."""
    sending.show_panel(computer)
    return computer.wait_for(what, lambda look: len(sending.described(look, status)) >= count
                             and sending.described(look, status), rows.FINISH_WAIT)


def several_people_row(run):
    """Ada drops a folder and a file onto the send view, chooses Bob and Carol
    (engines of the test driver) one after the other, types a message and
    sends once: each of them is offered the files with her message, accepts,
    and the tree arrives byte for byte; the service holds one finished
    transfer to each, and Ada's list shows both done."""
    scene = rows.Scene(run, ['ada'])
    ada = scene['ada']
    alice = sending.person_with_account(scene, 'ada', 'Ada Lovelace')
    accounts = [harness.Account(scene.service, 'bob'), harness.Account(scene.service, 'carol')]
    receivers = [scene.driver(account.name.lower(), account) for account in accounts]
    sources = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    before = checks.digest_sources(sources)
    sending.signed_in(ada, alice)
    drop = sending.DropSource(run, ada.desktop, sources)
    sending.open_send_view(ada, drop)
    sending.wait_summary(ada, sources)
    for account in accounts:
        sending.choose_person(ada, account)
    for account in accounts:
        ada.wait_part('%s among the chosen recipients' % account.name, contains=account.name)
    type_message(ada, MESSAGE)
    if record.transactions(scene.service, sender_id=alice.user_id):
        raise Failure('the service holds a transfer before the send button was pressed')
    sending.press_send(ada)
    ada.desktop.shot('ada-sent-to-two')
    for account, receiver in zip(accounts, receivers):
        rid, offered = cases.incoming(receiver)
        if offered.get('message') != MESSAGE:
            raise Failure('%s was offered the files with the message %r, not %r'
                          % (account.name, offered.get('message'), MESSAGE))
        receiver.ok('accept', id=rid)
    for receiver in receivers:
        rid, _ = cases.incoming(receiver, waiting=False)
        receiver.wait(rid, 'finished', rows.FINISH_WAIT)
        rows.wait_tree(sources, receiver.download, rows.FINISH_WAIT)
    made = record.transactions(scene.service, sender_id=alice.user_id)
    if sorted(t['recipient_id'] for t in made) != sorted(a.user_id for a in accounts):
        raise Failure('the service holds the transfers %s, not one to Bob and one to Carol'
                      % made)
    for transfer in made:
        record.wait_status(scene.service, transfer['id'], rows.FINISHED_STATUSES, 60)
    wait_items(ada, sending.DONE, len(accounts), 'both transfers done in Ada\'s list')
    ada.desktop.shot('ada-both-done')
    if checks.digest_sources(sources) != before:
        raise Failure('the sent files changed')
    scene.finish(sources, receivers=receivers)


def declined_row(run):
    """Ada drops a file onto the send view and sends it to Bob, whose client
    runs: he puts the popup off with "Later" and declines the transfer from his
    list. Nothing arrives; his row says declined, so does Ada's (the sender
    sees the refusal in a popup beside her open panel, never over it), and the
    service's record."""
    scene = rows.Scene(run, ['ada', 'bob'])
    ada, bob = scene['ada'], scene['bob']
    alice = sending.person_with_account(scene, 'ada', 'Ada Lovelace')
    robert = sending.person_with_account(scene, 'bob', 'Bob Ståhl')
    tree = checks.make_tree(run.folder('source'), rows.SMALL, run.row)
    sources = [tree[1]]
    sending.signed_in(bob, robert)
    sending.signed_in(ada, alice)
    drop = sending.DropSource(run, ada.desktop, sources)
    sending.open_send_view(ada, drop)
    ada.wait_part('the dropped file in the send view', contains=os.path.basename(tree[1]))
    sending.choose_person(ada, robert)
    sending.press_send(ada)
    sentence = sending.POPUP_SENTENCE % (alice.name, os.path.basename(tree[1]))
    flows.click_popup_button(bob, sentence, flows.POPUP_LATER)
    bob.wait_for('the popup to close', lambda look: not look.find(contains=sentence))
    sending.show_panel(bob)
    decline = bob.wait_part('the transfer\'s decline button in the list', name=DECLINE_BUTTON,
                            role=flows.BUTTON_ROLES)
    bob.desktop.shot('bob-waiting-in-list')
    # Ada's panel stays open after her send: the refusal's popup comes beside it.
    watch = flows.PopupWatch(ada)
    flows.click(bob, decline)
    sending.wait_item(bob, DECLINED, 'the declined transfer in Bob\'s list', 60)
    bob.desktop.shot('bob-declined')
    watch.wait('declined-popup')
    found = sending.only_transaction(scene.service, sender_id=alice.user_id)
    if found['recipient_id'] != robert.user_id:
        raise Failure('the service holds the transfer for %s, not Bob' % found['recipient_id'])
    record.wait_status(scene.service, found['id'], (sending.STATUS['rejected'],), 60)
    sending.wait_item(ada, DECLINED, 'the refusal in Ada\'s list', 60)
    ada.desktop.shot('ada-sees-declined')
    if os.listdir(bob.download):
        raise Failure('files arrived although Bob declined: %s' % os.listdir(bob.download))
    scene.finish()


def table():
    """This file's rows, as row_table.table() lists them."""
    gui = rows.NEEDS + [sending.need_drop_source]
    return [
        ('send_view.several_people_with_a_message', gui + [rows.need_driver],
         several_people_row),
        ('receive.declined_in_list_sender_sees_it', gui, declined_row),
    ]
