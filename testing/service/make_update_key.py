#!/usr/bin/python3
"""Makes the update key pair of one build tree, once: update packages are
signed with its private half (update.pem) and the client built in that
tree carries its public half (update.pub.pem). Existing files are kept, so
a build tree and its local service stay paired.

    make_update_key.py --out <build>/service-keys

A package is signed as `openssl dgst -sha256 -sign update.pem` does: RSA
with PKCS #1 v1.5 padding over the SHA-256 digest."""
import argparse
import os
import tempfile

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa

PRIVATE_KEY = 'update.pem'
PUBLIC_KEY = 'update.pub.pem'
KEY_BITS = 3072


def _write(path, data, private, keep_existing):
    """Writes through a temporary file of its own, so services starting
    side by side never share one. With keep_existing the first writer wins
    and False says that another got there first."""
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix='.key-')
    try:
        os.fchmod(fd, 0o600 if private else 0o644)
        with os.fdopen(fd, 'wb') as out:
            out.write(data)
        if not keep_existing:
            os.replace(temporary, path)
            return True
        try:
            os.link(temporary, path)
            return True
        except FileExistsError:
            return False
    finally:
        if os.path.exists(temporary):
            os.unlink(temporary)


def load_private_key(folder):
    with open(os.path.join(folder, PRIVATE_KEY), 'rb') as f:
        return serialization.load_pem_private_key(f.read(), password=None)


def make_update_key(folder):
    """The folder's key pair, made when it has none; returns the private key."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, PRIVATE_KEY)
    if not os.path.exists(path):
        key = rsa.generate_private_key(public_exponent=65537, key_size=KEY_BITS)
        _write(path, key.private_bytes(serialization.Encoding.PEM,
                                       serialization.PrivateFormat.PKCS8,
                                       serialization.NoEncryption()), True, keep_existing=True)
    key = load_private_key(folder)
    public = key.public_key().public_bytes(serialization.Encoding.PEM,
                                           serialization.PublicFormat.SubjectPublicKeyInfo)
    public_path = os.path.join(folder, PUBLIC_KEY)
    try:
        with open(public_path, 'rb') as f:
            current = f.read()
    except FileNotFoundError:
        current = None
    # The build reads the public half at configure time: an unchanged file
    # is left alone so that starting a service never makes it configure again.
    if current != public:
        _write(public_path, public, False, keep_existing=False)
    return key


def sign(key, data):
    """The detached signature of a package."""
    return key.sign(data, padding.PKCS1v15(), hashes.SHA256())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', required=True, help='folder that receives the key pair')
    args = parser.parse_args()
    make_update_key(args.out)


if __name__ == '__main__':
    main()
