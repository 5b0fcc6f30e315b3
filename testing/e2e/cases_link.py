"""The cases of links: a link's upload with one event in its middle, then its
download through its address, and a link that fails with its report."""
import json
import os
import time

import checks
import harness
from cases import (FINISHED, CANCELED, FAILED, BIG, SMALL, INTERRUPT_AT, FINAL_WAIT, Road,
                   start_service, make_sources, record_of, finish, events_of)
from harness import Account, Engine, Failure


def link_case(event):
    slow = event != 'none'

    def body(run):
        service = start_service(run, store=True)
        alice = Account(service, 'alice')
        road = Road(run, service, 'link', slow)
        sender = Engine(run, service, 'sender', road.a, env=road.env).start()
        sender.login(alice)
        sources = make_sources(run, BIG if slow else SMALL)
        files = [os.path.join(sources[0], 'notes.txt'), os.path.join(sources[0], 'a', 'one.bin'),
                 sources[1]]
        lid = sender.ok('link', files=files, message='shared')['id']
        if not lid:
            raise Failure('link gave no transaction id')
        state = FINISHED
        if event != 'none':
            sender.wait_progress(lid, INTERRUPT_AT, 90)
        if event == 'kill9_sender':
            sender.kill9()
            time.sleep(1)
            sender.restart()
        elif event == 'service_restart':
            service.restart(pause=2)
        elif event == 'cancel_sender':
            sender.ok('cancel', id=lid)
            state = CANCELED
        record = record_of(sender.wait(lid, state, FINAL_WAIT))
        checks.expect_service_status(service, record.get('server_id'), state)
        if state == FINISHED:
            fetch_link(run, service, record, files)
            expect_download_count(sender, lid, 1)
        finish(run, [sender], files)
    return body


def expect_download_count(engine, local_id, count):
    """The link's record on the engine counts `count` downloads (the service tells the
    owner's devices of each)."""
    end = harness.until(30)
    while True:
        now = (engine.record(local_id) or {}).get('count')
        if now == count:
            return
        if time.monotonic() > end:
            raise Failure('%s: link %s counts %s downloads, not %d'
                          % (engine.name, local_id, now, count))
        time.sleep(0.3)


def failed_link_case(run):
    """A transfer that fails (the store refuses the link's upload, after a fault it
    retried) sends its failure report, which reaches the service's report endpoint."""
    service = start_service(run, store=True, plan='500,' + ','.join(['403:AccessDenied'] * 40))
    alice = Account(service, 'alice')
    # The report endpoint is reached from inside the namespace too.
    service.forwarded_ports = [service.ready['collector_port']]
    road = Road(run, service, 'link', False)
    env = dict(road.env, TOLVANE_REPORT_HOST='127.0.0.1',
               TOLVANE_REPORT_PORT=str(service.ready['collector_port']))
    sender = Engine(run, service, 'sender', road.a, env=env).start()
    sender.login(alice)
    sources = make_sources(run, SMALL)
    lid = sender.ok('link', files=[sources[1]], message='refused')['id']
    record = record_of(sender.wait(lid, FAILED, FINAL_WAIT))
    server_id = record.get('server_id')
    checks.expect_service_status(service, server_id, FAILED)
    end = harness.until(60)
    while True:
        reports = [r for r in service.control('GET', '/collector/reports')
                   if r['document'].get('comment') == server_id]
        if reports or time.monotonic() > end:
            break
        time.sleep(0.5)
    if not reports:
        raise Failure('no failure report of %s reached the service' % server_id)
    document = reports[0]['document']
    if 'AccessDenied' not in document.get('transfer_reason', '') or \
            document.get('submitter') != alice.login:
        raise Failure('the failure report does not tell the failure: %s' % document)
    retries = [e for e in events_of(sender, 'transfer_description') if e['texts'][0] == server_id]
    if [e['amounts'][0] for e in retries] != [500, 403]:
        raise Failure('the failed storage requests were not reported: %s' % retries)
    finish(run, [sender], [sources[1]])


def fetch_link(run, service, record, files):
    """Downloads what the link shared through the address the service holds for it."""
    row = service.transaction(record.get('server_id')) or {}
    address = json.loads(row.get('record') or '{}').get('text_c')
    if not address:
        raise Failure('the service holds no address for the link %s' % record.get('server_id'))
    checks.expect_link_gives(run, address, files)
