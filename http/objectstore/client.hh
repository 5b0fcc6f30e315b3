#pragma once
// The object-store client and the request pipeline every operation uses.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crypto/bytes.hh"
#include "http/objectstore/credentials.hh"
#include "http/objectstore/errors.hh"
#include "http/objectstore/listing.hh"
#include "http/objectstore/signature.hh"
#include "http/request/request.hh"
#include "sched/duration.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/printable.hh"

namespace objectstore {

/// Endpoint is where requests go: scheme with separator, host, and a path
/// put before every object path (empty for the store's own host).
struct Endpoint {
  std::string scheme;
  std::string host;
  std::string path;
  std::string url() const { return scheme + host + path; }
};

/// Client is the client of the object store: each operation is one signed
/// request, checked and retried by `request`. The objects live under the
/// credentials' key prefix in their bucket.
///
///     objectstore::Client store(source);          // calls source(true)
///     store.put_object(bytes, "manifest");
///     vimo::Buffer back = store.get_object("manifest");
///
/// Every operation runs in the calling coroutine and suspends it while the
/// request is in flight or the pipeline pauses before a retry; several
/// coroutines of one scheduler may use one client at once. Requests that
/// the pipeline gives up raise RequestError; the answers that cannot be
/// read raise AnswerError; an error of the credentials source passes
/// unchanged.
class Client : public vimo::Printable {
 public:
  using CredentialsSource = std::function<Credentials(bool)>;
  using ErrorCallback = std::function<void(const RequestError&, bool will_retry)>;
  using ProgressCallback = std::function<void(const http::Request::Progress&)>;

  /// Calls the source with true for the first credentials; an empty source
  /// raises std::bad_function_call.
  explicit Client(CredentialsSource source);
  explicit Client(Credentials credentials);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() override;

  void print(std::ostream& out) const override;
  /// The store's address for the credentials: the bucket's virtual host
  /// over HTTPS. Subclasses point elsewhere.
  virtual Endpoint endpoint(const Credentials& credentials) const;

  /// Sends one signed request and retries it until it succeeds or a
  /// failure is given up (RequestError). `path` is the unescaped object
  /// path; `stall` selects the stall-timeout mode over the total-timeout
  /// mode; `timeout` replaces the mode's default. The returned request has
  /// finished with a success status; the caller reads its answer.
  std::unique_ptr<http::Request> request(bool stall, const std::string& path,
                                         const std::string& operation, http::Method method,
                                         const Table& query, const Table& headers,
                                         const std::string& content_type,
                                         const crypto::BytesView& payload,
                                         sched::OptionalDuration timeout = {},
                                         const ProgressCallback& progress = {});

  /// The settings of one attempt: time limits, HTTP/1.1, no proxy and the
  /// signed header table.
  http::Configuration signed_configuration(bool stall, const Table& signed_headers,
                                           sched::Duration duration) const;
  /// The string to sign of a request at `time` under the current
  /// credentials.
  StringToSign string_to_sign(const boost::posix_time::ptime& time,
                              const std::string& hashed_request) const;
  /// Raises the store's error for a failed answer, after logging it.
  void check_response(http::Request& request, const std::string& path);

  // Objects and listings. Names are relative to the key prefix.

  /// Stores the object; returns the answer's ETag (quotes included) or "".
  std::string put_object(const crypto::BytesView& data, const std::string& name,
                         const Table& query = {}, bool default_storage_class = true,
                         const ProgressCallback& progress = {});
  /// The whole object; a single-part object whose body does not match its
  /// ETag raises IntegrityError, an answer without ETag AnswerError.
  vimo::Buffer get_object(const std::string& name, const Table& headers = {});
  /// `size` bytes from `offset`. Only the length is checked: the ETag
  /// covers the whole object, not the range.
  vimo::Buffer get_object_range(const std::string& name, std::uint64_t offset, std::uint64_t size);
  void delete_object(const std::string& name, const Table& query = {});
  /// The objects of one listing page after `marker` (a name; empty for the
  /// first page).
  std::vector<ObjectInfo> list_objects(const std::string& marker);
  /// One listing page after `marker_key` (a whole key; empty for the first
  /// page).
  ListingPage list_page(const std::string& marker_key);
  /// Every object under the prefix, page after page while the store says it
  /// holds more; AnswerError for a listing that would never end.
  std::vector<ObjectInfo> list_all_objects();
  /// Deletes every object under the prefix, then the object named like it.
  void delete_prefix();

  // Multipart uploads. Part indexes start at 0.

  std::string initiate_multipart_upload(const std::string& name, const std::string& content_type);
  std::string upload_part(const std::string& name, const std::string& upload_id,
                          const crypto::BytesView& data, std::int32_t index,
                          const ProgressCallback& progress = {});
  void complete_multipart_upload(const std::string& name, const std::string& upload_id,
                                 const std::vector<std::pair<std::int32_t, std::string>>& parts);
  /// The stored parts of at least the minimum size, in listing order.
  std::vector<PartInfo> list_parts(const std::string& name, const std::string& upload_id);
  void abort_multipart_upload(const std::string& name, const std::string& upload_id);

  /// The object path of a name: /prefix/name.
  std::string object_path(const std::string& name) const;

  /// The credentials of the next attempt; replaced by a refresh.
  Credentials credentials;
  CredentialsSource credentials_source;
  /// Told of every failed attempt before the pipeline retries or gives up.
  ErrorCallback on_error;
  /// When set, replaces the process-wide retry limit for this client.
  std::optional<std::int32_t> retry_limit;

 private:
  // One attempt, from making the request to the status check.
  std::unique_ptr<http::Request> attempt(bool stall, const std::string& path, http::Method method,
                                         const Table& query, const Table& headers,
                                         const std::string& content_type,
                                         const crypto::BytesView& payload,
                                         sched::OptionalDuration timeout,
                                         const ProgressCallback& progress);
};

/// The pause before attempt n + 1 after n counted failures: 1.5^min(n, 8)
/// truncated, times 100 ms.
sched::Duration retry_delay(int attempt);

/// The answer body with the credentials' secrets masked, for messages and
/// log lines.
std::string masked_answer(const std::string& body, const Credentials& credentials);

/// The value of a response header, found whatever the case of its name.
std::optional<std::string> response_header(const http::Request& request, const std::string& name);

}  // namespace objectstore
