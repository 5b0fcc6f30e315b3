/*
 * Builds the functions that write request bodies, and turns paths and bodies into text for log
 * lines. A body writer holds what it was given by value, so the request core can run it again on
 * the new request of each retry. Paths are split into segments and looked up in the route table,
 * so that a log line shows a pattern and not the values given.
 */
#include "server/client/bodies.hh"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "server/client/client.hh"
#include "server/limits.hh"
#include "server/wire_names.hh"
#include "vimo/json/json.hh"
#include "vimo/json/serializer_out.hh"

namespace server {

BodyWriter serializer_body(FieldWriter fields) {
  return [fields = std::move(fields)](http::Request& request) {
    vimo::serialization::json::SerializerOut out(request, false);
    fields(out);
    out.finish();
  };
}

BodyWriter value_body(boost::any tree) {
  return
      [tree = std::move(tree)](http::Request& request) { vimo::json::write(request, tree, true); };
}

BodyWriter text_body(std::string text) {
  return [text = std::move(text)](http::Request& request) {
    request.write(text.data(), static_cast<std::streamsize>(text.size()));
  };
}

boost::any endpoints_to_json(const std::vector<Endpoint>& endpoints) {
  vimo::json::Array array;
  for (const Endpoint& endpoint : endpoints) {
    vimo::json::Object object;
    object[wire::key::addr] = endpoint.address;
    // boost::any remembers the exact type stored, so the port goes in as int64_t whatever type the
    // endpoint uses.
    object[wire::key::port] = static_cast<std::int64_t>(endpoint.port);
    array.push_back(std::move(object));
  }
  return array;
}

namespace {

// An absolute path starts with an empty part: "/a/b" gives "", "a" and "b". At the last part
// `slash` is npos, and substr() cuts the oversized length to what is left.
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t const slash = path.find('/', start);
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// `count` must not exceed the size of either vector; the callers compare sizes first. "%s" accepts
// any one segment.
bool matches(const std::vector<std::string>& format, const std::vector<std::string>& path,
             std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (format[i] != "%s" && format[i] != path[i]) return false;
  return true;
}

}  // namespace

std::string loggable_path(const std::string& path) {
  std::string const bare = path.substr(0, path.find('?'));
  auto const parts = segments(bare);
  // The first part of the suffix joins the pattern's last one, hence the "- 1" below. With a
  // suffix "/x", the pattern "/a/%s" has 3 parts and the suffix 2, and "/a/7/x" has 3 + 2 - 1 = 4.
  auto const suffix = segments(wire::text::links_list_suffix);
  // The first route that fits wins, so the table's order decides between a literal segment and a
  // "%s".
  for (const wire::path::Route& route : wire::path::routes) {
    auto const format = segments(route.format);
    if (format.size() == parts.size() && matches(format, parts, parts.size())) return route.pattern;
    // A pattern with the fixed suffix appended.
    if (format.size() + suffix.size() - 1 == parts.size() &&
        matches(format, parts, format.size()) &&
        bare.size() >= std::string(wire::text::links_list_suffix).size() &&
        bare.compare(bare.size() - std::string(wire::text::links_list_suffix).size(),
                     std::string::npos, wire::text::links_list_suffix) == 0)
      return std::string(route.pattern) + wire::text::links_list_suffix;
  }
  // No route fits: "/a/b/c" becomes "/a/...", while "/a" has only two parts and stays whole.
  return parts.size() > 2 ? "/" + parts[1] + "/..." : bare;
}

std::string loggable_body(const std::string& body) {
  std::string text;
  // The limit counts input bytes; the text can grow longer, as a newline becomes the four
  // characters \x0a.
  std::size_t const shown = std::min(body.size(), limits::logged_body_bytes);
  for (std::size_t i = 0; i < shown; ++i) {
    // Unsigned, because a byte from 0x80 up may be negative as a plain char and would then pass
    // for a control byte.
    auto const c = static_cast<unsigned char>(body[i]);
    if (c == '\\') {
      text += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      text += escape;
    } else {
      text += static_cast<char>(c);
    }
  }
  if (shown < body.size()) text += "... (" + std::to_string(body.size() - shown) + " more bytes)";
  return text;
}

}  // namespace server
