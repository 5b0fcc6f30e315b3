"""Password digests the client sends, kept only under a salted slow hash."""
import hashlib
import hmac
import os

# scrypt cost: 2^14 rounds, 8 MiB-ish memory per hash; about 50 ms.
SCRYPT_N = 2 ** 14
SCRYPT_R = 8
SCRYPT_P = 1
SALT_BYTES = 16


def hash_digest(digest, salt=None):
    """(hash, salt) of a digest text the client sent."""
    salt = os.urandom(SALT_BYTES) if salt is None else salt
    value = hashlib.scrypt(digest.encode('utf-8'), salt=salt, n=SCRYPT_N, r=SCRYPT_R, p=SCRYPT_P,
                           dklen=32)
    return value, salt


def matches(digest, stored, salt):
    if stored is None or salt is None:
        return False
    value, _ = hash_digest(digest, salt)
    return hmac.compare_digest(value, stored)


def sha256_hex(text):
    return hashlib.sha256(text.encode('utf-8')).hexdigest()


def hash_credentials(wire, login, password):
    """The client's login-bound digest, for the service's own tests."""
    salt = wire.text('credential_salt')
    return sha256_hex(login + salt + password + login + salt)


def hash_password(wire, password):
    return sha256_hex(wire.text('password_salt') + password)
