"""Storage access for the local service: the grants it hands out for the
object store where transfers and links keep their files.

Written from what the client reads: a link save answers, besides the link,
a `location` of one of two registered kinds:

- bucket access (type name `request_location`): the members of the request
  description carry the grant: `url` is scheme://host:port/bucket/prefix,
  `authorization` "access key id:secret key", `token` the session token,
  `method` the region, `valid_until` when it ends, `valid_from` the
  service's clock when it was made;
- an upload address (type name `simple_location`): `address`, the URL of a
  single-address resumable upload, with two times.

Nothing is handed out until the command line (`--store-url`) or a test
(control route `POST /storage`) tells the module where the storage is. Each grant gets a new session token
("t1", "t2", ...), so a test can make the store refuse the older ones. The
grants are kept (without their secrets) for `GET /storage/grants`.

Control routes:
The stored copy of a peer transfer (its encrypted blocks) always gets bucket
access: an update of the transaction that carries neither status nor flag is
answered with it.

  POST /storage {store?, upload?, kind?, lifetime?}
      store: bucket URL of the object store (http://127.0.0.1:PORT/BUCKET);
      upload: base URL of the resumable-upload storage; kind: "bucket"
      (default) or "address"; lifetime: seconds a grant lasts (3600).
  GET /storage/grants
      [{kind, owner, subject, token, prefix}] in the order granted.
"""
import datetime
import logging
import threading
import urllib.parse

from aiohttp import web

log = logging.getLogger('service.storage')

ACCESS_KEY = 'S3RVER'
SECRET_KEY = 'S3RVER'
REGION = 'us-east-1'
DEFAULT_LIFETIME = 3600


def wire_time(moment):
    return moment.strftime('%Y-%m-%dT%H:%M:%S.%fZ')


def stored_name(record):
    """The name under which a sender stores a transfer's files: the one file
    itself, a folder as "<name>.zip" (its extension replaced; a name that is
    only an extension loses its dot), several as "<count> files.zip"."""
    files = record.get('files') or []
    if len(files) == 1 and not record.get('flag_1'):
        return files[0]
    if len(files) == 1:
        name = files[0]
        dot = name.rfind('.')
        if dot == 0:
            return name[1:] + '.zip'
        return (name[:dot] if dot > 0 else name) + '.zip'
    return '%d files.zip' % len(files)


class Storage:
    def __init__(self, service):
        self.service = service
        self.store_url = None
        self.upload_url = None
        self.kind = 'bucket'
        self.lifetime = DEFAULT_LIFETIME
        self.grants = []
        self.lock = threading.Lock()

    def configured(self, kind):
        return self.store_url is not None if kind == 'bucket' else self.upload_url is not None

    def location(self, owner, subject_kind, subject_id, name, kind=None):
        """The wire form of a new grant for the files of a link or transfer
        (of the configured kind unless `kind` says), or None while no such
        storage is set."""
        kind = kind or self.kind
        if not self.configured(kind):
            return None
        wire = self.service.wire
        now = datetime.datetime.utcnow()
        with self.lock:
            token = 't%d' % (len(self.grants) + 1)
            prefix = '%ss/%s' % (subject_kind, subject_id)
            self.grants.append({'kind': kind, 'owner': owner, 'subject': subject_id,
                                'token': token, 'prefix': prefix})
        key_type = wire.type_key('location_type_key')
        if kind == 'address':
            return {key_type: wire.type_name('simple_location'),
                    wire.key('address'): '%s/upload/%s/%s' % (self.upload_url, subject_id,
                                                              urllib.parse.quote(name)),
                    wire.key('second_time'): wire_time(now + datetime.timedelta(
                        seconds=self.lifetime)),
                    wire.key('first_time'): wire_time(now)}
        return {key_type: wire.type_name('request_location'),
                wire.key('method'): REGION,
                wire.key('url'): '%s/%s' % (self.store_url, prefix),
                wire.key('content_type'): '',
                wire.key('authorization'): '%s:%s' % (ACCESS_KEY, SECRET_KEY),
                wire.key('token'): token,
                wire.key('checksum'): '',
                wire.key('valid_until'): wire_time(now + datetime.timedelta(
                    seconds=self.lifetime)),
                wire.key('valid_from'): wire_time(now)}

    def object_url(self, subject_kind, subject_id, name):
        """Where a stored object is fetched from, or None while no storage is set."""
        if self.kind == 'address' and self.upload_url:
            return '%s/files/%s/%s' % (self.upload_url, subject_id, urllib.parse.quote(name))
        if self.store_url:
            return '%s/%ss/%s/%s' % (self.store_url, subject_kind, subject_id,
                                     urllib.parse.quote(name))
        return None

    def mark_stored(self, transaction_id, record):
        """A sender reported its transfer stored: the record now names where
        the recipient fetches it (has_extra, extra)."""
        url = self.object_url('transfer', transaction_id, stored_name(record))
        if url:
            record['has_extra'] = True
            record['extra'] = url

    async def configure(self, request):
        body = await request.json()
        for name in ('store', 'upload'):
            if name in body:
                setattr(self, name + '_url', body[name].rstrip('/') if body[name] else None)
        if 'kind' in body:
            if body['kind'] not in ('bucket', 'address'):
                raise web.HTTPBadRequest(text='kind is bucket or address')
            self.kind = body['kind']
        if 'lifetime' in body:
            self.lifetime = int(body['lifetime'])
        return web.json_response({'store': self.store_url, 'upload': self.upload_url,
                                  'kind': self.kind})

    async def list_grants(self, request):
        with self.lock:
            return web.json_response(list(self.grants))

    async def stop(self):
        pass


async def start(service):
    storage = Storage(service)
    # Given on the command line (scripts/run), the store is set from the start.
    if getattr(service.args, 'store_url', None):
        storage.store_url = service.args.store_url.rstrip('/')
    service.storage = storage
    service.control_routes.append(('POST', '/storage', storage.configure))
    service.control_routes.append(('GET', '/storage/grants', storage.list_grants))
    return storage
