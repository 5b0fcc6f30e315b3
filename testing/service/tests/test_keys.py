"""The service's encodings of keys, key records and user keys."""
import os
import subprocess
import tempfile
import unittest

import harness  # noqa: F401  (puts the service folder on the path)

import binform
import keys

SOURCE = os.environ.get('TOLVANE_SOURCE_DIR',
                        os.path.join(harness.SERVICE_DIR, '..', '..'))
GOLDEN = os.path.join(SOURCE, 'crypto', 'tests', 'data')


def golden(name):
    with open(os.path.join(GOLDEN, name), 'rb') as f:
        return f.read()


@unittest.skipUnless(os.path.exists(os.path.join(GOLDEN, 'authority.pem')),
                     'the crypto library\'s golden files are not there')
class AgainstTheCryptoLibrary(unittest.TestCase):
    """The crypto library's own golden forms, made from the same PEM keys."""

    def setUp(self):
        self.authority = keys.load_private_pem(golden('authority.pem'))
        self.alice = keys.load_private_pem(golden('alice.pem'))

    def test_raw_forms_are_byte_exact(self):
        self.assertEqual(keys.public_key_bytes(self.alice.public_key()),
                         golden('alice.public.bin'))
        self.assertEqual(keys.key_pair_bytes(self.alice), golden('alice.pair.bin'))
        record = keys.key_record_bytes('alice@example.com', 'laptop', self.alice.public_key(),
                                       self.authority)
        self.assertEqual(record, golden('alice.record.bin'))
        self.assertTrue(keys.key_record_verifies(record, self.authority.public_key()))
        self.assertFalse(keys.key_record_verifies(record, self.alice.public_key()))

    def test_user_keys_are_read_and_rewritten_identically(self):
        data = golden('alice.userkeys.bin')
        first, second, encrypted, _ = keys.read_user_keys(data)
        self.assertEqual(keys.user_keys_bytes(first, second, encrypted, self.authority), data)
        # The older form that carried the clear pair still reads.
        self.assertEqual(keys.read_user_keys(golden('alice.userkeys.v0.bin'))[:3],
                         (first, second, encrypted))


class Encodings(unittest.TestCase):

    def test_salted_encryption_matches_the_openssl_tool(self):
        data = keys.encrypt_salted('digest text', b'plain bytes')
        with tempfile.NamedTemporaryFile() as f:
            f.write(data)
            f.flush()
            plain = subprocess.run(['openssl', 'enc', '-d', '-aes-256-cbc', '-md', 'sha256',
                                    '-pass', 'pass:digest text', '-in', f.name],
                                   capture_output=True, check=True).stdout
        self.assertEqual(plain, b'plain bytes')
        self.assertEqual(len(keys.encrypt_salted('p', b'')), 32)
        # The format has no integrity check: a wrong password passes the
        # padding check about once in 256 tries, and never yields the plaintext.
        for attempt in range(300):
            try:
                self.assertNotEqual(keys.decrypt_salted('other %d' % attempt, data),
                                    b'plain bytes')
            except keys.FormatError:
                pass
        with self.assertRaises(keys.FormatError):
            keys.decrypt_salted('p', data[:15])

    def test_key_pair_round_trip_and_damaged_input(self):
        private = keys.generate_private_key(1024)
        encrypted = keys.encrypt_key_pair(private, 'pw')
        back = keys.decrypt_key_pair(encrypted, 'pw')
        self.assertEqual(back.private_numbers(), private.private_numbers())
        signature = keys.sign(private, b'message')
        self.assertTrue(keys.verify(private.public_key(), signature, b'message'))
        self.assertFalse(keys.verify(private.public_key(), signature, b'other'))
        self.assertFalse(keys.verify(private.public_key(), signature[:-1], b'message'))
        raw = keys.public_key_bytes(private.public_key())
        for cut in (0, 5, len(raw) - 1):
            with self.assertRaises(binform.FormatError):
                keys.read_public_key(binform.Reader(raw[:cut]))
        with self.assertRaises(binform.FormatError):
            binform.unarmour('not base64!')


if __name__ == '__main__':
    unittest.main()
