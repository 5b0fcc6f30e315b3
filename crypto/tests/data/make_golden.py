#!/usr/bin/env python3
"""Writes the golden raw forms the crypto tests compare against, computed
independently of the C++ code from the committed PEM keys.

Run once from this folder; the outputs are committed."""
import hashlib
import struct

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def load(name):
    with open(name, 'rb') as f:
        return serialization.load_pem_private_key(f.read(), password=None)


def tag(v=0):
    return struct.pack('<H', v)


def bn(x):
    b = x.to_bytes((x.bit_length() + 7) // 8, 'big')
    return tag() + struct.pack('<I', len(b)) + b


def text(s):
    b = s.encode()
    return struct.pack('<I', len(b)) + b


def buffer(b):
    return tag() + struct.pack('<Q', len(b)) + b


def byte_string(b):
    return tag() + buffer(b)


def public_key(k):
    p = k.public_key().public_numbers()
    return tag() + tag() + tag(1) + bn(p.n) + bn(p.e)


def private_key(k):
    n = k.private_numbers()
    p = n.public_numbers
    return tag() + tag() + tag(1) + b''.join(bn(x) for x in (p.n, p.e, n.d, n.p, n.q, n.dmp1, n.dmq1, n.iqmp))


def key_pair(k):
    return tag(1) + tag() + b'\x01' + public_key(k) + tag() + b'\x01' + private_key(k)


def sign_raw(k, data):
    # PKCS #1 v1.5 block type 1 around the bare SHA-256 digest, no DigestInfo.
    digest = hashlib.sha256(data).digest()
    n = k.private_numbers()
    size = (n.public_numbers.n.bit_length() + 7) // 8
    block = b'\x00\x01' + b'\xff' * (size - 3 - len(digest)) + b'\x00' + digest
    s = pow(int.from_bytes(block, 'big'), n.d, n.public_numbers.n)
    return s.to_bytes(size, 'big')


def salted(password, salt, plain):
    derived, block = b'', b''
    while len(derived) < 48:
        block = hashlib.sha256(block + password + salt).digest()
        derived += block
    key, iv = derived[:32], derived[32:48]
    pad = 16 - len(plain) % 16
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return b'Salted__' + salt + enc.update(plain + bytes([pad]) * pad) + enc.finalize()


alice = load('alice.pem')
authority = load('authority.pem')
open('alice.public.bin', 'wb').write(public_key(alice))
open('alice.pair.bin', 'wb').write(key_pair(alice))
first, second = 'alice@example.com', 'laptop'
signature = sign_raw(authority, text(first) + public_key(alice))
open('alice.record.bin', 'wb').write(tag() + text(first) + text(second) + public_key(alice) + byte_string(signature))
sealed = salted(b'correct horse', bytes(range(8)), private_key(alice))
open('alice.identity.bin', 'wb').write(tag() + struct.pack('<H', 1) + public_key(alice) + byte_string(sealed))
sealed_pair = salted(b'correct horse', bytes(range(8, 16)), key_pair(alice))
users_signature = sign_raw(authority, text(first) + text(second) + byte_string(sealed_pair))
# The older user-keys form: the clear pair stored after the enciphered one.
open('alice.userkeys.v0.bin', 'wb').write(tag() + b'\x01' + byte_string(sealed_pair) + key_pair(alice) + text(first)
                                          + text(second) + byte_string(users_signature))
open('alice.userkeys.bin', 'wb').write(tag(1) + b'\x01' + byte_string(sealed_pair) + text(first) + text(second)
                                       + byte_string(users_signature))
