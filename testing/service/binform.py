"""The binary object format the client reads: little-endian primitives, a
16-bit version tag in front of every versioned object, and the same bytes
armoured in standard base64 where an object travels inside a text."""
import base64
import struct


class FormatError(ValueError):
    """Bytes that do not hold the object the reader expects."""


class Writer:
    """Collects the raw form of objects written one after the other."""

    def __init__(self):
        self._parts = []

    def u8(self, value):
        self._parts.append(struct.pack('<B', value))
        return self

    def u16(self, value):
        self._parts.append(struct.pack('<H', value))
        return self

    def u32(self, value):
        self._parts.append(struct.pack('<I', value))
        return self

    def u64(self, value):
        self._parts.append(struct.pack('<Q', value))
        return self

    def tag(self, version=0):
        return self.u16(version)

    def text(self, value):
        data = value.encode('utf-8') if isinstance(value, str) else bytes(value)
        self.u32(len(data))
        self._parts.append(data)
        return self

    def buffer(self, data):
        """A byte buffer: tag 0, 64-bit length, the bytes."""
        self.tag(0).u64(len(data))
        self._parts.append(bytes(data))
        return self

    def byte_string(self, data):
        """A byte string object: its own tag 0 around a byte buffer."""
        return self.tag(0).buffer(data)

    def bignum(self, value):
        if value <= 0:
            raise FormatError('a big number must be positive')
        data = value.to_bytes((value.bit_length() + 7) // 8, 'big')
        self.tag(0).u32(len(data))
        self._parts.append(data)
        return self

    def raw(self, data):
        self._parts.append(bytes(data))
        return self

    def bytes(self):
        return b''.join(self._parts)


class Reader:
    """Reads primitives back from a raw form, refusing short input."""

    def __init__(self, data):
        self._data = bytes(data)
        self._at = 0

    def _take(self, count):
        if count < 0 or self._at + count > len(self._data):
            raise FormatError('the data ends early')
        chunk = self._data[self._at:self._at + count]
        self._at += count
        return chunk

    def u8(self):
        return self._take(1)[0]

    def u16(self):
        return struct.unpack('<H', self._take(2))[0]

    def u32(self):
        return struct.unpack('<I', self._take(4))[0]

    def u64(self):
        return struct.unpack('<Q', self._take(8))[0]

    def tag(self, allowed=(0,)):
        value = self.u16()
        if value not in allowed:
            raise FormatError('unexpected version tag %d' % value)
        return value

    def text(self):
        return self._take(self.u32())

    def buffer(self):
        self.tag()
        return self._take(self.u64())

    def byte_string(self):
        self.tag()
        return self.buffer()

    def bignum(self):
        self.tag()
        count = self.u32()
        if count == 0:
            raise FormatError('a big number of length 0')
        return int.from_bytes(self._take(count), 'big')

    def at_end(self):
        return self._at == len(self._data)


def armour(data):
    """The base64-armoured text of a raw form: one padded run, no breaks."""
    return base64.b64encode(data).decode('ascii')


def unarmour(text):
    try:
        return base64.b64decode(text.encode('ascii'), validate=True)
    except (ValueError, UnicodeEncodeError) as error:
        raise FormatError('not a base64 text: %s' % error) from None
