#!/usr/bin/env python3
"""Turns the table of wire names (server/wire_names.json) into a C++ header.

    generate_wire_names.py wire_names.json wire_names.hh

The header holds one constant per entry, in namespace server::wire, so that no
C++ code spells a wire name by hand. The table is checked on the way: no key
twice in one object, every name a C++ identifier, and every path pattern's
{placeholders} equal to its params list. The output file is rewritten only
when its text changes, so an unchanged table rebuilds nothing.
"""

import json
import re
import sys

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")

# Table section -> C++ namespace inside server::wire, for sections of texts.
TEXT_SECTIONS = [
    ("query", "query", "Query-string keys."),
    ("keys", "key", "JSON member keys."),
    ("headers", "header", "Header names."),
    ("cookies", "cookie", "Cookie names."),
    ("content_types", "content_type", "Media types of request bodies."),
    ("texts", "text", "Built-in texts."),
    ("words", "word", "Fixed words inside paths."),
    ("type_keys", "reserved", "Members that carry a polymorphic object's class name."),
    ("type_names", "type_name", "Registered class names of polymorphic records."),
    ("kind_names", "kind_name", "Enumeration values travelling as text."),
]


class TableError(Exception):
    pass


def no_duplicates(pairs):
    result = {}
    for key, value in pairs:
        if key in result:
            raise TableError("key %r appears twice in one object" % key)
        result[key] = value
    return result


def entries(section):
    """The entries of a section, without its documentation members."""
    return [(name, value) for name, value in section.items() if not name.startswith("_")]


def identifier(name):
    if not IDENTIFIER.match(name):
        raise TableError("%r is not a C++ identifier" % name)
    return name


def literal(text):
    if not isinstance(text, str):
        raise TableError("%r is not a text" % (text,))
    # JSON string syntax is valid C++ for the characters the table uses.
    return json.dumps(text, ensure_ascii=True)


def path_lines(paths):
    lines = []
    routes = []
    for name, spec in entries(paths):
        identifier(name)
        pattern = spec["pattern"]
        params = spec["params"]
        found = PLACEHOLDER.findall(pattern)
        if found != params:
            raise TableError("path %s: placeholders %s differ from params %s" % (name, found, params))
        if "%" in pattern:
            raise TableError("path %s: a pattern holds no %% sign" % name)
        format_text = PLACEHOLDER.sub("%s", pattern)
        methods = " ".join(spec["methods"])
        lines.append("/// %s %s" % (methods, pattern))
        lines.append("inline constexpr char %s[] = %s;" % (name, literal(format_text)))
        lines.append("inline constexpr int %s_params = %d;" % (name, len(params)))
        routes.append("    {%s, %s, %s}," % (literal(name), literal(format_text), literal(pattern)))
    lines.append("/// One request path: its name, its format text and its pattern with the")
    lines.append("/// parameters named, as log lines show it.")
    lines.append("struct Route {")
    lines.append("  const char* name;")
    lines.append("  const char* format;")
    lines.append("  const char* pattern;")
    lines.append("};")
    lines.append("/// Every request path of the table.")
    lines.append("inline constexpr Route routes[] = {")
    lines += routes
    lines.append("};")
    return lines


def text_lines(section):
    lines = []
    for name, value in entries(section):
        lines.append("inline constexpr char %s[] = %s;" % (identifier(name), literal(value)))
    return lines


# The code families whose codes are refusals: each code name of them has its
# text in the family "meanings".
REFUSAL_FAMILIES = ("login", "account_create", "password_change", "password_reset", "profile")


def meaning_lines(codes):
    meanings = dict(entries(codes["meanings"]))
    for family in REFUSAL_FAMILIES:
        for name, _ in entries(codes[family]):
            if name not in meanings:
                raise TableError("refusal code %s.%s has no meaning" % (family, name))
    used = {name for family in REFUSAL_FAMILIES for name, _ in entries(codes[family])}
    lines = ["/// What each refusal code means, by its name, wherever it occurs."]
    lines.append("namespace meaning {")
    for name, text in meanings.items():
        if name not in used:
            raise TableError("meaning %s names no refusal code" % name)
        lines.append("inline constexpr char %s[] = %s;" % (identifier(name), literal(text)))
    lines.append("}  // namespace meaning")
    return lines


def code_lines(codes):
    lines = []
    for family, table in entries(codes):
        if family == "meanings":
            lines += meaning_lines(codes)
            continue
        lines.append("namespace %s {" % identifier(family))
        for name, value in entries(table):
            if not isinstance(value, int):
                raise TableError("code %s.%s is not an integer" % (family, name))
            lines.append("inline constexpr std::int32_t %s = %d;" % (identifier(name), value))
        lines.append("}  // namespace %s" % family)
    return lines


def status_lines(statuses):
    lines = []
    for name, value in entries(statuses):
        identifier(name)
        if isinstance(value, list):
            items = ", ".join(str(int(item)) for item in value)
            lines.append("inline constexpr int %s[] = {%s};" % (name, items))
        else:
            lines.append("inline constexpr int %s = %d;" % (name, int(value)))
    return lines


def namespace(name, comment, body):
    return ["", "/// %s" % comment, "namespace %s {" % name] + body + ["}  // namespace %s" % name]


def generate(table):
    lines = [
        "// Generated from server/wire_names.json by server/generate_wire_names.py.",
        "// Do not edit: change the table, which the local service reads too.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace server {",
        "namespace wire {",
        "",
        "/// Version of the table.",
        "inline constexpr int table_version = %d;" % int(table["version"]),
    ]
    lines += namespace(
        "path",
        "Request paths in format_string form: each parameter is a %s, in order.",
        path_lines(table["paths"]),
    )
    for section, name, comment in TEXT_SECTIONS:
        lines += namespace(name, comment, text_lines(table[section]))
    lines += namespace("code", "Refusal codes, by the operation that reads them.", code_lines(table["codes"]))
    lines += namespace("status", "HTTP statuses with a meaning of their own.", status_lines(table["statuses"]))
    lines += ["", "}  // namespace wire", "}  // namespace server", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: generate_wire_names.py wire_names.json wire_names.hh\n")
        return 2
    try:
        with open(argv[1], encoding="utf-8") as source:
            table = json.load(source, object_pairs_hook=no_duplicates)
        text = generate(table)
    except (OSError, ValueError, KeyError, TableError) as error:
        sys.stderr.write("%s: %s\n" % (argv[1], error))
        return 1
    try:
        with open(argv[2], encoding="utf-8") as existing:
            if existing.read() == text:
                return 0
    except OSError:
        pass
    with open(argv[2], "w", encoding="utf-8") as output:
        output.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
