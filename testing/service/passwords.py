"""Password digests the client sends, kept only under a salted slow hash."""
import hashlib
import hmac
import os

# scrypt cost as the log2 of its rounds: 2^14 rounds, 16 MiB of memory per
# hash, about 50 ms on an idle machine.
DEFAULT_COST = 14
# The cheapest and dearest cost --hash-cost accepts. Test runs choose a cheap
# one: a loaded machine then answers a password change within the client's
# brief limits, as a real service's own machine would.
LEAST_COST = 4
MOST_COST = 20
SCRYPT_R = 8
SCRYPT_P = 1
SALT_BYTES = 16
HASH_BYTES = 32
# The cost new hashes are made with (service.py sets it from --hash-cost).
cost = DEFAULT_COST


def _scrypt(digest, salt, rounds_log2):
    return hashlib.scrypt(digest.encode('utf-8'), salt=salt, n=2 ** rounds_log2, r=SCRYPT_R,
                          p=SCRYPT_P, maxmem=256 * 2 ** rounds_log2 * SCRYPT_R, dklen=HASH_BYTES)


def hash_digest(digest, salt=None):
    """(hash, salt) of a digest text the client sent. The stored hash starts
    with the byte of its cost, so that a state made with one cost still checks
    under another."""
    salt = os.urandom(SALT_BYTES) if salt is None else salt
    return bytes([cost]) + _scrypt(digest, salt, cost), salt


def matches(digest, stored, salt):
    if stored is None or salt is None:
        return False
    stored = bytes(stored)
    if len(stored) == HASH_BYTES:  # made before hashes carried their cost
        rounds_log2, value = DEFAULT_COST, stored
    elif len(stored) == HASH_BYTES + 1 and LEAST_COST <= stored[0] <= MOST_COST:
        rounds_log2, value = stored[0], stored[1:]
    else:
        return False
    return hmac.compare_digest(_scrypt(digest, salt, rounds_log2), value)


def sha256_hex(text):
    return hashlib.sha256(text.encode('utf-8')).hexdigest()


def hash_credentials(wire, login, password):
    """The client's login-bound digest, for the service's own tests."""
    salt = wire.text('credential_salt')
    return sha256_hex(login + salt + password + login + salt)


def hash_password(wire, password):
    return sha256_hex(wire.text('password_salt') + password)
