"""RSA keys, key pairs, password encryption, signatures, key records and user
keys in the raw forms the client reads.

Signatures are PKCS #1 v1.5 type-1 blocks over the SHA-256 digest itself (no
DigestInfo wrapper), made with the private exponent; stored key material is
encrypted in OpenSSL's salted format (AES-256-CBC, key and IV from
EVP_BytesToKey with SHA-256 and one iteration)."""
import hashlib
import os

from cryptography.hazmat.primitives import padding as block_padding
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from binform import FormatError, Reader, Writer, armour, unarmour

RSA_ALGORITHM = 0
RSA_FORMAT_VERSION = 1
KEY_PAIR_FORMAT_VERSION = 1
# User keys written without the clear key pair: only the encrypted pair, the
# two texts and the authority's signature leave the service.
USER_KEYS_VERSION = 1
SALT_MAGIC = b'Salted__'
KEY_BITS = 2048


class SignatureError(ValueError):
    """A signature that does not verify."""


def generate_private_key(bits=KEY_BITS):
    return rsa.generate_private_key(public_exponent=65537, key_size=bits)


def load_private_pem(data):
    return serialization.load_pem_private_key(data, password=None)


def private_pem(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


# --- raw forms of keys -------------------------------------------------------

def write_public_key(writer, public_key):
    """A public key handle: tag 0, algorithm rsa, the RSA key (version 1, n, e)."""
    numbers = public_key.public_numbers()
    writer.tag(0).u16(RSA_ALGORITHM).tag(RSA_FORMAT_VERSION)
    writer.bignum(numbers.n).bignum(numbers.e)
    return writer


def public_key_bytes(public_key):
    return write_public_key(Writer(), public_key).bytes()


def read_public_key(reader):
    reader.tag()
    if reader.u16() != RSA_ALGORITHM:
        raise FormatError('unknown key algorithm')
    reader.tag((0, 1))
    n = reader.bignum()
    e = reader.bignum()
    return rsa.RSAPublicNumbers(e, n).public_key()


def write_private_key(writer, private_key):
    numbers = private_key.private_numbers()
    public = numbers.public_numbers
    writer.tag(0).u16(RSA_ALGORITHM).tag(RSA_FORMAT_VERSION)
    for value in (public.n, public.e, numbers.d, numbers.p, numbers.q, numbers.dmp1,
                  numbers.dmq1, numbers.iqmp):
        writer.bignum(value)
    return writer


def read_private_key(reader):
    reader.tag()
    if reader.u16() != RSA_ALGORITHM:
        raise FormatError('unknown key algorithm')
    reader.tag((0, 1))
    n, e, d, p, q, dmp1, dmq1, iqmp = (reader.bignum() for _ in range(8))
    return rsa.RSAPrivateNumbers(p, q, d, dmp1, dmq1, iqmp,
                                 rsa.RSAPublicNumbers(e, n)).private_key()


def key_pair_bytes(private_key):
    """A key pair in format version 1: each slot a tag 0, a presence flag, the key."""
    writer = Writer().tag(KEY_PAIR_FORMAT_VERSION)
    writer.tag(0).u8(1)
    write_public_key(writer, private_key.public_key())
    writer.tag(0).u8(1)
    write_private_key(writer, private_key)
    return writer.bytes()


def read_key_pair(data):
    reader = Reader(data)
    version = reader.tag((0, 1))
    if version == 0:
        read_public_key(reader)
        return read_private_key(reader)
    reader.u16()
    if not reader.u8():
        raise FormatError('key pair without a public key')
    read_public_key(reader)
    reader.u16()
    if not reader.u8():
        raise FormatError('key pair without a private key')
    return read_private_key(reader)


def armoured_public_key(public_key):
    return armour(public_key_bytes(public_key))


def public_key_from_text(text):
    return read_public_key(Reader(unarmour(text)))


# --- password encryption -----------------------------------------------------

def _derive(password, salt):
    """EVP_BytesToKey with SHA-256, one iteration: 32 key bytes, 16 IV bytes."""
    material = b''
    block = b''
    while len(material) < 48:
        block = hashlib.sha256(block + password + salt).digest()
        material += block
    return material[:32], material[32:48]


def encrypt_salted(password, plaintext, salt=None):
    password = password.encode('utf-8') if isinstance(password, str) else password
    salt = os.urandom(8) if salt is None else salt
    key, iv = _derive(password, salt)
    padder = block_padding.PKCS7(128).padder()
    padded = padder.update(plaintext) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return SALT_MAGIC + salt + encryptor.update(padded) + encryptor.finalize()


def decrypt_salted(password, data):
    password = password.encode('utf-8') if isinstance(password, str) else password
    if len(data) < 32 or data[:8] != SALT_MAGIC or (len(data) - 16) % 16:
        raise FormatError('not in the salted format')
    key, iv = _derive(password, data[8:16])
    decryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    padded = decryptor.update(data[16:]) + decryptor.finalize()
    unpadder = block_padding.PKCS7(128).unpadder()
    try:
        return unpadder.update(padded) + unpadder.finalize()
    except ValueError:
        raise FormatError('wrong password or damaged data') from None


# --- signatures --------------------------------------------------------------

def _key_bytes(n):
    return (n.bit_length() + 7) // 8


def sign(private_key, data):
    """RSA over a type-1 PKCS #1 block that holds the SHA-256 digest as it is."""
    digest = hashlib.sha256(data).digest()
    numbers = private_key.private_numbers()
    n = numbers.public_numbers.n
    size = _key_bytes(n)
    block = b'\x00\x01' + b'\xff' * (size - 3 - len(digest)) + b'\x00' + digest
    return pow(int.from_bytes(block, 'big'), numbers.d, n).to_bytes(size, 'big')


def verify(public_key, signature, data):
    numbers = public_key.public_numbers()
    size = _key_bytes(numbers.n)
    if len(signature) != size:
        return False
    value = int.from_bytes(signature, 'big')
    if value >= numbers.n:
        return False
    block = pow(value, numbers.e, numbers.n).to_bytes(size, 'big')
    digest = hashlib.sha256(data).digest()
    expected = b'\x00\x01' + b'\xff' * (size - 3 - len(digest)) + b'\x00' + digest
    return block == expected


# --- key records and user keys -----------------------------------------------

def key_record_bytes(first, second, public_key, authority):
    """A key record signed by the authority over (first text, public key)."""
    signed = write_public_key(Writer().text(first), public_key).bytes()
    signature = sign(authority, signed)
    writer = Writer().tag(0).text(first).text(second)
    write_public_key(writer, public_key)
    return writer.byte_string(signature).bytes()


def read_key_record(data):
    """(first, second, public key, signature) of a raw key record."""
    reader = Reader(data)
    reader.tag()
    first = reader.text()
    second = reader.text()
    public_key = read_public_key(reader)
    signature = reader.byte_string()
    return first, second, public_key, signature


def key_record_verifies(data, authority_public):
    first, _, public_key, signature = read_key_record(data)
    signed = write_public_key(Writer().text(first), public_key).bytes()
    return verify(authority_public, signature, signed)


def user_keys_bytes(first, second, encrypted_pair, authority):
    """User keys: the encrypted key pair, two texts, the authority's signature
    over (first, second, encrypted pair)."""
    signed = Writer().text(first).text(second).byte_string(encrypted_pair).bytes()
    signature = sign(authority, signed)
    writer = Writer().tag(USER_KEYS_VERSION).u8(1).byte_string(encrypted_pair)
    return writer.text(first).text(second).byte_string(signature).bytes()


def read_user_keys(data):
    """(first, second, encrypted pair, signature) of raw user keys."""
    reader = Reader(data)
    version = reader.tag((0, 1))
    encrypted = None
    if reader.u8():
        encrypted = reader.byte_string()
        if version == 0:
            read_key_pair_from(reader)
    first = reader.text()
    second = reader.text()
    signature = reader.byte_string()
    return first, second, encrypted, signature


def read_key_pair_from(reader):
    version = reader.tag((0, 1))
    if version == 0:
        read_public_key(reader)
        read_private_key(reader)
        return
    for read in (read_public_key, read_private_key):
        reader.u16()
        if reader.u8():
            read(reader)


def encrypt_key_pair(private_key, password):
    return encrypt_salted(password, key_pair_bytes(private_key))


def decrypt_key_pair(encrypted, password):
    return read_key_pair(decrypt_salted(password, encrypted))
