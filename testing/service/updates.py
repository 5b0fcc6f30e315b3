"""The update service of the local service: an update manifest and a package
with its detached signature, over HTTPS with the build tree's service
certificate (its port is `updates_port` in the ready line and in GET /updates
on the control port).

  GET /manifest.xml              the manifest of the current offer (404 while
                                 there is none):
      <tolvane-update><version/><package/><signature/><sha256/><size/><notes/></tolvane-update>
  GET /packages/{name}           the package
  GET /endless/{name}            a body that never ends (any name: a
                                 manifest, a signature), sent in 64 KiB
                                 pieces until the client goes
  GET /packages/{name}.sig       its signature: RSA, PKCS #1 v1.5, SHA-256,
                                 under the build tree's update key
                                 (make_update_key.py, update.pem)

Control routes (on the service's control port):
  GET  /updates          {port, offer}
  POST /updates/offer    {version, path (a file to serve as the package) or
                         text (its content), notes?, tamper?, package_scheme?}:
                         the offer from now on. tamper "byte" serves the
                         package with one byte changed (digest and signature
                         of the original); "signature" signs with a key of no
                         one's; package_scheme "http" names the package by an
                         http address; endless "signature" names an endless
                         body as the signature.
  DELETE /updates/offer  no offer any more
"""
import asyncio
import hashlib
import logging
from xml.sax.saxutils import escape

from aiohttp import web

import make_update_key

log = logging.getLogger('updates')

PACKAGE_NAME = 'tolvane-update'


class Updates:
    def __init__(self, service):
        self.service = service
        self.port = None
        self.offer = None
        self._runner = None
        # The bytes of endless bodies sent so far, and the ones under way.
        self.endless_sent = 0
        self.endless_open = 0
        self._key = make_update_key.make_update_key(service.keys_dir)

    def _address(self, path, scheme='https'):
        return '%s://%s:%d%s' % (scheme, self.service.host, self.port, path)

    # --- the wire side --------------------------------------------------------

    async def manifest(self, request):
        offer = self.offer
        if offer is None:
            raise web.HTTPNotFound(text='no update is offered')
        body = ('<?xml version="1.0" encoding="UTF-8"?>\n<tolvane-update>\n'
                '  <version>%s</version>\n  <package>%s</package>\n'
                '  <signature>%s</signature>\n  <sha256>%s</sha256>\n'
                '  <size>%d</size>\n  <notes>%s</notes>\n</tolvane-update>\n') % (
                    escape(offer['version']),
                    escape(self._address('/packages/' + PACKAGE_NAME, offer['package_scheme'])),
                    escape(self._address(offer['signature_path'])),
                    offer['sha256'], len(offer['original']), escape(offer['notes']))
        return web.Response(text=body, content_type='application/xml')

    async def endless(self, request):
        response = web.StreamResponse(headers={'Content-Type': 'application/octet-stream'})
        await response.prepare(request)
        piece = b'<' * 65536
        self.endless_open += 1
        try:
            while request.transport is not None and not request.transport.is_closing():
                await response.write(piece)
                self.endless_sent += len(piece)
                # Other requests (the control routes among them) take their
                # turn between two pieces, however fast the client reads.
                await asyncio.sleep(0)
        except (ConnectionError, RuntimeError):
            pass
        finally:
            self.endless_open -= 1
        return response

    async def package(self, request):
        offer = self.offer
        if offer is None:
            raise web.HTTPNotFound()
        name = request.match_info['name']
        if name == PACKAGE_NAME:
            return web.Response(body=offer['served'], content_type='application/octet-stream')
        if name == PACKAGE_NAME + '.sig':
            return web.Response(body=offer['signature'], content_type='application/octet-stream')
        raise web.HTTPNotFound()

    # --- the control side -----------------------------------------------------

    async def control_info(self, request):
        offer = self.offer
        return web.json_response({
            'port': self.port,
            'endless_sent': self.endless_sent,
            'endless_open': self.endless_open,
            'offer': None if offer is None else {
                'version': offer['version'], 'sha256': offer['sha256'],
                'size': len(offer['original'])}})

    async def control_offer(self, request):
        if request.method == 'DELETE':
            self.offer = None
            return web.json_response({})
        body = await request.json()
        if 'path' in body:
            with open(body['path'], 'rb') as f:
                original = f.read()
        else:
            original = body.get('text', '').encode('utf-8')
        tamper = body.get('tamper')
        key = self._key
        if tamper == 'signature':
            key = make_update_key.rsa.generate_private_key(public_exponent=65537, key_size=2048)
        served = original
        if tamper == 'byte' and original:
            middle = len(original) // 2
            served = original[:middle] + bytes([original[middle] ^ 0x01]) + original[middle + 1:]
        self.offer = {
            'version': str(body['version']),
            'notes': str(body.get('notes', '')),
            'package_scheme': body.get('package_scheme', 'https'),
            'signature_path': ('/endless/%s.sig' % PACKAGE_NAME
                               if body.get('endless') == 'signature'
                               else '/packages/%s.sig' % PACKAGE_NAME),
            'original': original,
            'served': served,
            'sha256': hashlib.sha256(original).hexdigest(),
            'signature': make_update_key.sign(key, original),
        }
        log.info('offering version %s (%d bytes, tamper %s)', self.offer['version'],
                 len(original), tamper)
        return web.json_response({'sha256': self.offer['sha256'], 'manifest':
                                  self._address('/manifest.xml')})

    async def start(self):
        app = web.Application()
        app.router.add_get('/manifest.xml', self.manifest)
        app.router.add_get('/packages/{name}', self.package)
        app.router.add_get('/endless/{name}', self.endless)
        self._runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await self._runner.setup()
        site = web.TCPSite(self._runner, self.service.host, 0, reuse_address=True,
                           ssl_context=self.service.tls_context())
        await site.start()
        self.port = site._server.sockets[0].getsockname()[1]
        self.ready_fields = {'updates_port': self.port}
        routes = self.service.control_routes
        routes.append(('GET', '/updates', self.control_info))
        routes.append(('POST', '/updates/offer', self.control_offer))
        routes.append(('DELETE', '/updates/offer', self.control_offer))
        log.info('updates on %s:%d', self.service.host, self.port)

    async def stop(self):
        if self._runner:
            await self._runner.cleanup()


async def start(service):
    updates = Updates(service)
    await updates.start()
    return updates
