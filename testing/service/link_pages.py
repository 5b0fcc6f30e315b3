"""What a link's address opens: a page for a browser naming the link's files,
and the download of the one object the link stored.

A link record carries its key (text_b, the last segment of its address) and
its address (text_c). The address is `link_page_path` on the API's own host;
the account's watched record hands the client the same address as a host and
a template, from which the client builds what it shows (`link_host`,
`link_template`).

Access: the page and the file are found by the key alone, among links; the
object fetched is always the one the link's own grant stored (its record's
identifier and name), so nothing of the request reaches the store's key or
the file system. A deleted link answers 410, an unfinished one has no file
yet, an unknown key is a 404. Every whole download of the file counts in the
link's record (`count_a`).

The address the owner's client opens carries the owner's link suffix and
address in its query (`query.link_suffix`, `query.link_owner`); the page
tells the owner apart by the suffix alone (the address is anyone's to
write) and adds how often the files were downloaded. Any other query, or
none, gives the page everyone sees.
"""
import html
import logging
import urllib.parse

import aiohttp
from aiohttp import web

from api import Refusal, operation
import ops_data

log = logging.getLogger('service.link_pages')

# Bytes copied from the store to the browser at a time.
CHUNK = 1 << 20
# Seconds the store may take to start answering.
STORE_TIMEOUT = 60
# Link keys are short: anything longer is not one.
KEY_MAX = 64
# A link's download count travels as an unsigned 32-bit number.
COUNT_MAX = 2 ** 32 - 1

PAGE = '''<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title} - Tolvane</title>
<style>
body {{ font-family: sans-serif; max-width: 40em; margin: 3em auto; color: #222; }}
h1 {{ font-size: 1.4em; word-break: break-all; }}
table {{ border-collapse: collapse; width: 100%; }}
td {{ padding: .3em 0; border-bottom: 1px solid #ddd; word-break: break-all; }}
td.size {{ text-align: right; white-space: nowrap; padding-left: 1em; }}
p.owner {{ color: #2a6fdb; }}
a.download {{ display: inline-block; margin-top: 1.5em; padding: .6em 1.2em; color: #fff;
             background: #2a6fdb; border-radius: 4px; text-decoration: none; }}
</style></head>
<body>
<h1>{title}</h1>
<p>{note}</p>
{owner}<table>{rows}</table>
{action}
</body></html>
'''


# Sizes as the client writes them: decimal units, at most three significant
# digits, a value that would round to 1000 written in the next unit.
SIZE_UNITS = ('B', 'kB', 'MB', 'GB', 'TB', 'PB')


def size_text(size):
    value = float(max(size, 0))
    index = 0
    while value >= 999.5 and index + 1 < len(SIZE_UNITS):
        value /= 1000.0
        index += 1
    return '%s %s' % (('%.3g' % value), SIZE_UNITS[index])


def find_link(call):
    """(row, record) of the link whose key the path names; refusals for the rest."""
    key = call.params['link_key']
    if not key or len(key) > KEY_MAX:
        raise Refusal(404, text='no link at this address')
    row = call.store.one("SELECT * FROM transactions WHERE kind = 'link' AND "
                         "json_extract(record, '$.text_b') = ?", key)
    if row is None:
        raise Refusal(404, text='no link at this address')
    record = ops_data.stored(row)
    if row['deleted'] or record.get('status') == ops_data.statuses(call.wire)['deleted']:
        raise Refusal(410, text='this link was deleted')
    return row, record


def finished(call, record):
    return record.get('status') == ops_data.statuses(call.wire)['finished']


def owner_note(call, row, record):
    """The owner's line of the page, when the address carries the suffix of the
    account that shared the link; empty for everyone else."""
    suffix = call.request.query.get(call.wire.query('link_suffix'), '')
    if not suffix or call.store.user_by_link_suffix(suffix) != row['sender_id']:
        return ''
    downloads = int(record.get('count_a') or 0)
    return '<p class="owner">You shared these files; downloaded %d time%s so far.</p>\n' % (
        downloads, '' if downloads == 1 else 's')


def page(status, title, note, rows='', action='', owner=''):
    text = PAGE.format(title=html.escape(title), note=html.escape(note), rows=rows,
                       action=action, owner=owner)
    return web.Response(status=status, text=text, content_type='text/html', charset='utf-8')


@operation('link_page_path', 'GET')
def link_page(call):
    try:
        row, record = find_link(call)
    except Refusal as refusal:
        return page(refusal.status, 'No files here', refusal.text.capitalize() + '.')
    files = record.get('files') or []
    rows = ''.join('<tr><td>%s</td><td class="size">%s</td></tr>'
                   % (html.escape(name), size_text(size)) for name, size in files)
    title = record.get('text_a') or 'Shared files'
    owner = owner_note(call, row, record)
    if not finished(call, record):
        return page(200, title, 'These files are still being uploaded; try again shortly.', rows,
                    owner=owner)
    file_path = call.wire.build_path('link_file_path', call.params['link_key'])
    total = size_text(sum(size for _, size in files))
    action = '<a class="download" href="%s">Download (%s)</a>' % (html.escape(file_path), total)
    note = record.get('text_d') or ''
    return page(200, title, note, rows, action, owner)


def attachment(name):
    """A Content-Disposition naming the file, for any name the sender gave."""
    fallback = ''.join(c if 32 <= ord(c) < 127 and c not in '"\\' else '_' for c in name)
    return 'attachment; filename="%s"; filename*=UTF-8\'\'%s' % (
        fallback or 'download', urllib.parse.quote(name, safe=''))


@operation('link_file_path', 'GET')
async def link_file(call):
    row, record = find_link(call)
    if not finished(call, record):
        raise Refusal(404, text='the files are still being uploaded')
    storage = call.service.storage
    name = record.get('text_a') or ''
    url = storage.object_url('link', row['id'], name) if storage and name else None
    if not url:
        raise Refusal(503, text='the storage of this service is not set up')
    timeout = aiohttp.ClientTimeout(total=None, sock_connect=STORE_TIMEOUT,
                                    sock_read=STORE_TIMEOUT)
    response = None
    async with aiohttp.ClientSession(timeout=timeout) as session:
        try:
            async with session.get(url) as answer:
                if answer.status != 200:
                    log.warning('link %s: the store answered %d', row['id'], answer.status)
                    raise Refusal(502, text='the stored files cannot be read')
                response = web.StreamResponse(status=200, headers={
                    'Content-Disposition': attachment(name),
                    'Content-Type': 'application/octet-stream',
                    call.wire.header('api_marker_header'): '1'})
                if answer.content_length is not None:
                    response.content_length = answer.content_length
                await response.prepare(call.request)
                async for chunk in answer.content.iter_chunked(CHUNK):
                    await response.write(chunk)
                await response.write_eof()
        except (aiohttp.ClientError, OSError) as error:
            log.warning('link %s: the store cannot be read: %s', row['id'], error)
            if response is None:
                raise Refusal(502, text='the stored files cannot be read') from None
            # Begun: the browser sees the download cut short.
            call.request.transport.close()
            return response
    count_download(call, row['id'])
    return response


def count_download(call, link_id):
    """A whole download counts once in the link's record (`count_a`, what its
    owner's list shows), and the owner's devices hear of the new count."""
    row = call.store.transaction(link_id)
    if row is None or row['deleted']:
        return
    record = ops_data.stored(row)
    record['count_a'] = min(int(record.get('count_a') or 0) + 1, COUNT_MAX)
    call.store.save_transaction(link_id, record)
    ops_data.announce(call, 'link', record)
