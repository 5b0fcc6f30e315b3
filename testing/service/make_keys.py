#!/usr/bin/python3
"""Makes the keys of one build tree's local service, once: the authority's key
pair (whose public half the build embeds) and the TLS certificate the service
presents. Existing files are kept, so a build tree and its service stay
paired across reconfigurations.

    make_keys.py --out <build>/service-keys

Writes authority.pem (private, mode 0600), authority.pub.txt (the armoured
raw public key), service.key (mode 0600), service.crt and service.sha1 (the
certificate's SHA-1 fingerprint in hexadecimal)."""
import argparse
import datetime
import ipaddress
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.x509.oid import NameOID  # noqa: E402

import keys  # noqa: E402

AUTHORITY_KEY = 'authority.pem'
AUTHORITY_PUBLIC = 'authority.pub.txt'
SERVICE_KEY = 'service.key'
SERVICE_CERT = 'service.crt'
SERVICE_PIN = 'service.sha1'


def _write(path, data, private):
    temporary = path + '.new'
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600 if private else 0o644)
    with os.fdopen(fd, 'wb') as out:
        out.write(data)
    os.replace(temporary, path)


def make_authority(out):
    key_path = os.path.join(out, AUTHORITY_KEY)
    if os.path.exists(key_path):
        with open(key_path, 'rb') as f:
            key = keys.load_private_pem(f.read())
    else:
        key = keys.generate_private_key()
        _write(key_path, keys.private_pem(key), True)
    _write(os.path.join(out, AUTHORITY_PUBLIC),
           keys.armoured_public_key(key.public_key()).encode('ascii'), False)


def make_certificate(out):
    cert_path = os.path.join(out, SERVICE_CERT)
    key_path = os.path.join(out, SERVICE_KEY)
    if not (os.path.exists(cert_path) and os.path.exists(key_path)):
        key = keys.generate_private_key()
        name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'localhost')])
        now = datetime.datetime.now(datetime.timezone.utc)
        certificate = (
            x509.CertificateBuilder().subject_name(name).issuer_name(name)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=3650))
            .add_extension(x509.SubjectAlternativeName([
                x509.DNSName('localhost'),
                x509.IPAddress(ipaddress.ip_address('127.0.0.1')),
                x509.IPAddress(ipaddress.ip_address('::1'))]), critical=False)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .sign(key, hashes.SHA256()))
        _write(key_path, keys.private_pem(key), True)
        _write(cert_path, certificate.public_bytes(serialization.Encoding.PEM), False)
    with open(cert_path, 'rb') as f:
        certificate = x509.load_pem_x509_certificate(f.read())
    _write(os.path.join(out, SERVICE_PIN),
           certificate.fingerprint(hashes.SHA1()).hex().encode('ascii'), False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', required=True, help='folder that receives the keys')
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    make_authority(args.out)
    make_certificate(args.out)


if __name__ == '__main__':
    main()
