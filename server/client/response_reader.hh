#pragma once
// Reads the JSON answer of one finished request of the server client.

#include <string>
#include <vector>

#include "http/request/request.hh"
#include "vimo/json/serializer_in.hh"

namespace server {

/// ResponseReader is the JSON reading serializer over the answer of one
/// request: records read themselves from it by named fields. An answer that
/// is not JSON is logged (path and a part of the text, with the request's
/// cookies and `secrets` masked) before the error leaves the constructor. The request must outlive
/// the reader, and its answer can be read only once.
///
///     server::ResponseReader reader(path, request);
///     server::User user(reader);
class ResponseReader : public vimo::serialization::json::SerializerIn {
 public:
  static constexpr const char* vimo_log_component = "server.ResponseReader";

  /// Parses the whole answer (suspends until it is in). Raises
  /// vimo::serialization::Error when it is not JSON.
  ResponseReader(const std::string& path, http::Request& request,
                 const std::vector<std::string>& secrets = {});
};

}  // namespace server
