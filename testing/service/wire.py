"""The server API's wire spellings, read from the one table the C++ build
reads too (server/wire_names.json). The service never spells a wire name
itself: every path, key, header, cookie and built-in text comes from here."""
import json
import os
import re
import urllib.parse

DEFAULT_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'server',
                             'wire_names.json')


class Route:
    """One request path or path pattern of the table, matched on the raw path."""

    def __init__(self, name, entry, suffix=None):
        self.name = name
        self.methods = tuple(entry['methods'])
        self.pattern = entry['pattern']
        self.params = tuple(entry['params'])
        regex = ''
        for piece in re.split(r'(\{[A-Za-z0-9_]+\})', self.pattern):
            if piece.startswith('{') and piece.endswith('}'):
                regex += '(?P<%s>[^/]*)' % piece[1:-1]
            else:
                regex += re.escape(piece)
        # A path that may carry the fixed suffix gets a flag parameter.
        if suffix is not None:
            regex += '(?P<_suffix>%s)?' % re.escape(suffix)
        self._regex = re.compile(regex + r'\Z')

    def match(self, raw_path):
        """The decoded parameters when the raw (still escaped) path matches."""
        found = self._regex.match(raw_path)
        if not found:
            return None
        values = {}
        for key, value in found.groupdict().items():
            if key == '_suffix':
                values[key] = value is not None
            else:
                try:
                    values[key] = urllib.parse.unquote(value, errors='strict')
                except UnicodeDecodeError:
                    return None
        return values


class WireNames:
    """Lookups into the wire-names table; a missing name is a KeyError."""

    def __init__(self, path=None):
        self.path = os.path.abspath(path or DEFAULT_TABLE)
        with open(self.path, encoding='utf-8') as f:
            self.table = json.load(f)
        self.routes = []
        suffix_routes = {'links_list_path': self.text('links_list_suffix')}
        for name, entry in self.table['paths'].items():
            if name.startswith('_'):
                continue
            self.routes.append(Route(name, entry, suffix_routes.get(name)))
        # Literal paths before patterns, so /api/devices never reads as a device.
        self.routes.sort(key=lambda route: bool(route.params))

    def _section(self, section, name):
        value = self.table[section][name]
        return value

    def key(self, name):
        return self._section('keys', name)

    def query(self, name):
        return self._section('query', name)

    def header(self, name):
        return self._section('headers', name)

    def cookie(self, name):
        return self._section('cookies', name)

    def text(self, name):
        return self._section('texts', name)

    def word(self, name):
        return self._section('words', name)

    def type_key(self, name):
        return self._section('type_keys', name)

    def type_name(self, name):
        return self._section('type_names', name)

    def kind_name(self, value):
        return self._section('kind_names', 'watched_kind_%d' % (1 if value == 1 else 0))

    def code(self, operation, name):
        return self.table['codes'][operation][name]

    def content_type(self, name):
        return self._section('content_types', name)

    def route(self, name):
        for route in self.routes:
            if route.name == name:
                return route
        raise KeyError(name)

    def find(self, method, raw_path):
        """(route, parameters) for a request, or (None, None)."""
        path_matched = False
        for route in self.routes:
            params = route.match(raw_path)
            if params is None:
                continue
            path_matched = True
            if method in route.methods:
                return route, params
        return (False if path_matched else None), None

    def build_path(self, name, *values, suffix=False):
        """The escaped path of a route, as the client would send it."""
        route = self.route(name)
        path = route.pattern
        for param, value in zip(route.params, values):
            escaped = urllib.parse.quote(str(value), safe='-._~')
            path = path.replace('{%s}' % param, escaped)
        if suffix:
            path += self.text('links_list_suffix')
        return path
