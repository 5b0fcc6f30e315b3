"""The update service: its manifest over TLS, the package and its detached
signature under the update key."""
import hashlib
import os
import re
import ssl
import unittest

import aiohttp
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

from harness import ServiceTest


class Updates(ServiceTest):

    async def asyncSetUp(self):
        await super().asyncSetUp()
        context = ssl.create_default_context(cafile=os.path.join(self.service.keys, 'service.crt'))
        self.https = aiohttp.ClientSession(connector=aiohttp.TCPConnector(ssl=context))
        self.package = os.path.join(self.scratch.name, 'package')
        with open(self.package, 'wb') as f:
            f.write(os.urandom(5000))

    async def asyncTearDown(self):
        await self.https.close()
        await super().asyncTearDown()

    async def fetch(self, path):
        url = 'https://127.0.0.1:%d%s' % (self.service.ready['updates_port'], path)
        async with self.https.get(url) as answer:
            return answer.status, await answer.read()

    def public_key(self):
        with open(os.path.join(self.service.keys, 'update.pub.pem'), 'rb') as f:
            return serialization.load_pem_public_key(f.read())

    def verifies(self, signature, data):
        try:
            self.public_key().verify(signature, data, padding.PKCS1v15(), hashes.SHA256())
            return True
        except InvalidSignature:
            return False

    async def test_the_manifest_names_a_package_signed_under_the_update_key(self):
        self.assertEqual((await self.fetch('/manifest.xml'))[0], 404, 'no offer yet')
        await self.control('POST', '/updates/offer', {'version': '0.9.41', 'path': self.package})
        status, manifest = await self.fetch('/manifest.xml')
        self.assertEqual(status, 200)
        text = manifest.decode()
        self.assertIn('<version>0.9.41</version>', text)
        digest = re.search(r'<sha256>([0-9a-f]{64})</sha256>', text).group(1)
        _, package = await self.fetch('/packages/tolvane-update')
        _, signature = await self.fetch('/packages/tolvane-update.sig')
        with open(self.package, 'rb') as f:
            self.assertEqual(package, f.read())
        self.assertEqual(hashlib.sha256(package).hexdigest(), digest)
        self.assertTrue(self.verifies(signature, package))

    async def test_tampered_offers_fail_their_checks(self):
        await self.control('POST', '/updates/offer',
                           {'version': '0.9.41', 'path': self.package, 'tamper': 'byte'})
        _, manifest = await self.fetch('/manifest.xml')
        digest = re.search(r'<sha256>([0-9a-f]{64})</sha256>', manifest.decode()).group(1)
        _, package = await self.fetch('/packages/tolvane-update')
        self.assertNotEqual(hashlib.sha256(package).hexdigest(), digest)
        await self.control('POST', '/updates/offer',
                           {'version': '0.9.41', 'path': self.package, 'tamper': 'signature'})
        _, package = await self.fetch('/packages/tolvane-update')
        _, signature = await self.fetch('/packages/tolvane-update.sig')
        self.assertFalse(self.verifies(signature, package))
        await self.control('POST', '/updates/offer', {'version': '0.9.41', 'path': self.package,
                                                      'package_scheme': 'http'})
        _, manifest = await self.fetch('/manifest.xml')
        self.assertIn('<package>http://', manifest.decode())


if __name__ == '__main__':
    unittest.main()
