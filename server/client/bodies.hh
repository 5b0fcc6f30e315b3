#pragma once
// server/client/: the API client: the request core, its methods, bodies, answers read, digests.
// Builders of the body writers that request methods hand the request core.

#include <functional>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "http/request/request.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

struct Endpoint;

using BodyWriter = std::function<void(http::Request&)>;
using FieldWriter = std::function<void(vimo::serialization::Serializer&)>;

/// A writer of one JSON object whose members `fields` lists to the output
/// serializer; the body is compact JSON and a newline.
BodyWriter serializer_body(FieldWriter fields);
/// A writer of the JSON value `tree`, compact, with a newline.
BodyWriter value_body(boost::any tree);
/// A writer of `text` as it stands.
BodyWriter text_body(std::string text);

/// The endpoints as a JSON array of {addr, port} objects, in order.
boost::any endpoints_to_json(const std::vector<Endpoint>& endpoints);

/// The request path `path` as log lines show it: the table's pattern of the
/// path, with its parameters named rather than given (they may name users
/// or logins); the query string is left out.
std::string loggable_path(const std::string& path);

/// `body` fit for a log line: at most limits::logged_body_bytes bytes, and
/// every control byte (and backslash) written as an escape.
std::string loggable_body(const std::string& body);

}  // namespace server
