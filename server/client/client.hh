#pragma once
// The engine's client of the service's HTTP API.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "http/request/request.hh"
#include "server/client/curl_share.hh"
#include "server/records/account_snapshot.hh"
#include "server/records/answers.hh"
#include "server/records/device.hh"
#include "server/records/transaction.hh"
#include "server/records/user.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// Endpoint is a network address where a device can be reached.
struct Endpoint {
  std::string address;
  std::uint16_t port = 0;
};

/// Client talks to the service's HTTP API: one request per operation, with
/// JSON bodies and answers, retried while the service is unavailable, with
/// the service's refusals turned into the errors of server/errors.hh.
///
///     server::Client client("https", "api.example.org", 443);
///     server::Session session = client.login(login, password, device, ...);
///     server::User user = client.fetch_user(session.self.id);
///
/// Every request operation suspends the calling coroutine until the answer
/// is in; it runs on the engine thread only. Several coroutines may use one
/// client at once. Transient failures (5xx statuses, answers without the
/// service's marker header, timeouts, lost connections) are retried after a
/// growing wait, until `retry_limit` has passed since the first attempt
/// (SERVER_RETRY_SECONDS, else limits::default_retry_seconds); then, and for
/// failures that no retry can mend, server::TransportError is raised. The
/// calling coroutine's termination ends the retrying.
class Client : public vimo::Printable {
 public:
  using Query = std::unordered_map<std::string, std::string>;
  using BodyWriter = std::function<void(http::Request&)>;
  using CredentialWriter = std::function<void(vimo::serialization::Serializer&)>;
  using Descriptor = boost::optional<std::string>;
  using StatusHandler = std::function<void(const std::string& url)>;
  using Files = std::vector<std::pair<std::string, std::int64_t>>;

  /// A client of the service at protocol://host:port. Raises vimo::Error for
  /// a protocol other than https and http, and for http to a host that is
  /// not the loopback host; raises vimo::Error when SERVER_REQUEST_TIMEOUT
  /// is not a positive number of seconds.
  Client(const std::string& protocol, const std::string& host, std::uint16_t port);
  explicit Client(std::tuple<std::string, std::string, std::uint16_t> address);
  /// A client of the service at a URL "[protocol://]host[:port]" (https
  /// and port 443 by default). Raises vimo::Error for a URL of another form
  /// or a port that does not fit 16 bits, and like the other constructors.
  explicit Client(const std::string& url);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() override;

  void print(std::ostream& out) const override;

  // The request core.

  /// Sends one request to `path` and returns it, finished: its status is
  /// known and its answer unread. Retries 500, 502, 503 and 504, answers
  /// without the marker header, timeouts and lost connections, each after
  /// wait_before_retry, and raises TransportError with the last failure once
  /// `retry_limit` has passed. With
  /// `raise_on_error`, any status but 200 raises (handle_error); without,
  /// the request is returned whatever its status. A status in `handled` is
  /// returned to the caller, not retried. Suspends.
  http::Request request(const std::string& path, http::Method method, const Query& query,
                        const boost::optional<BodyWriter>& body_writer,
                        const boost::optional<std::string>& content_type, bool raise_on_error,
                        const std::vector<int>& handled = {});
  /// The same without query, body or content type. Suspends.
  http::Request request(const std::string& path, http::Method method, bool raise_on_error);
  /// The same with a JSON body written by `body_writer`. Suspends.
  http::Request request(const std::string& path, http::Method method, const BodyWriter& body_writer,
                        bool raise_on_error, const std::vector<int>& handled = {});

  /// Returns for a status of 200; raises vimo::http::StatusError for any
  /// other. Runs the status handler of the request's status either way.
  void handle_error(http::Request& request);

  /// Counts the attempt and waits before the next one (suspends); the wait
  /// grows with the attempt number up to a cap, with jitter, and is never
  /// shorter than a second.
  virtual void wait_before_retry(int& attempt);
  /// The wait after `attempt` attempts with the jitter draw `draw`
  /// (limits::retry_jitter_low to retry_jitter_high), in seconds.
  static double retry_delay_seconds(int attempt, int draw);

  /// Sends the session cookie `value` with every later request.
  void set_session(const std::string& value);
  /// The session cookie the client holds now; empty before sign-in.
  std::string session_cookie() const;
  /// What log lines and error messages never show: the session cookie and
  /// the login of the session.
  std::vector<std::string> secrets() const;
  /// `text` with the secrets masked, for answers that are logged.
  std::string masked(const std::string& text) const;
  /// The cookies of the client's shared store, by name.
  std::unordered_map<std::string, std::string> cookies() const;
  /// Whether the service answers, without retrying. Suspends.
  ProbeResult probe();
  /// Logs the five optional descriptors of a sign-in.
  void trace_optional_fields(const Descriptor& d1, const Descriptor& d2, const Descriptor& d3,
                             const Descriptor& d4, const Descriptor& d5) const;
  /// Applies the shared cookie store and user agent to `request`. Raises
  /// http::CurlError when libcurl refuses them.
  void apply_curl_settings(http::Request& request) const;
  /// The URL of `path` on the service.
  std::string url(const std::string& path) const;

  // Sign-in and session (each suspends).

  /// Signs in with the credentials `credential` writes. Raises the error of
  /// a refusal code (server/errors.hh) for a 400, 403 or 503 answer.
  Session send_login(const CredentialWriter& credential, const vimo::UUID& device,
                     const Descriptor& d1, const Descriptor& d2, const Descriptor& d3,
                     const Descriptor& d4, const Descriptor& d5, const Descriptor& d6);
  /// Signs in with a login and password; the password travels only as its
  /// digests. On success the login becomes the session's identity.
  Session login(const std::string& identifier, const std::string& password,
                const vimo::UUID& device, const Descriptor& d1, const Descriptor& d2,
                const Descriptor& d3, const Descriptor& d4, const Descriptor& d5);
  /// Signs in with a stored credential.
  Session login(const std::string& identifier, const vimo::UUID& device,
                const Descriptor& credential, const Descriptor& d1, const Descriptor& d2,
                const Descriptor& d3, const Descriptor& d4, const Descriptor& d5,
                const Descriptor& d6);
  /// Ends the session.
  void logout();
  Self fetch_self();
  AccountSnapshot fetch_snapshot(bool flag);
  /// Raises AccessDeniedError for a 403.
  ServiceAddress fetch_notification_endpoint();
  std::string request_identifier();

  // The account (each suspends; refusals raise the classes of errors.hh).

  AccountCreated create_account(const std::string& login, const std::string& name,
                                const std::string& password,
                                const boost::optional<std::string>& extra);
  /// Needs an earlier password sign-in on this client.
  void change_password(const std::string& old_password, const std::string& new_password);
  void reset_password(const std::string& code, const std::string& password);
  void update_profile(const std::string& name, const std::string& handle);
  SubjectAnswer submit_text(const std::string& subject);
  void send_text_a(const std::string& text);
  void send_text_b(const std::string& text);
  void send_text_c(const std::string& text);
  void put_text(const std::string& text);
  void send_texts(const std::string& label, const std::string& note, const std::string& extra);
  /// Puts a document given as JSON text; raises vimo::Error when `json` is
  /// not one JSON value.
  void put_document_text(const std::string& json);
  void put_document(const std::vector<StringListPair>& lists);
  /// The account's picture, `size` bytes at `data`; none removes it.
  void upload_picture(const void* data, std::size_t size);
  /// The label, note and extra text that send_texts last stored under
  /// `label`; raises BadRequestError when it stored none.
  NoteTriple fetch_note(const std::string& label);
  /// What the service knows of an address: one of the texts
  /// wire::text::state_*; needs no session.
  std::string address_state(const std::string& address);
  /// The user of identifier `user` joins, or leaves, the account's marked
  /// users (the session's list_2).
  void mark_user(const std::string& user);
  void unmark_user(const std::string& user);

  // Users (each suspends).

  /// Whether the service knows the user: false for a 404, raises
  /// vimo::http::StatusError for any other status but 200.
  bool user_exists(const std::string& identifier);
  bool user_key_exists(const std::string& key);
  /// Raises UserNotFoundError for a 404, vimo::Error for an empty argument.
  User fetch_user(const std::string& identifier);
  User fetch_user_by_key(const std::string& key);
  std::unordered_map<std::string, User> fetch_users(const std::vector<std::string>& identifiers,
                                                    const std::string& first,
                                                    const std::string& second);
  std::vector<User> fetch_user_list();
  std::vector<Device> fetch_devices();
  std::vector<LinkTransaction> fetch_links(const std::string& first, const std::string& second,
                                           bool all);
  /// The raw answer; empty for a 404.
  vimo::Buffer fetch_blob(const std::string& identifier);

  // Devices and endpoints (each suspends).

  Device fetch_device(const vimo::UUID& device);
  Device update_device(const vimo::UUID& device, const std::string& tag_a, const std::string& tag_b,
                       const std::string& tag_c);
  void update_endpoints(const std::string& device_path, const vimo::UUID& device,
                        const std::vector<Endpoint>& first, const std::vector<Endpoint>& second);
  /// Raises EndpointNotFoundError (logged as an answer, not as a fault)
  /// while the device has published none, IncompleteAnswerError for an
  /// answer without a host or a port.
  DeviceEndpoint fetch_endpoint(const std::string& identifier);

  // Transactions (each suspends).

  PeerTransaction fetch_peer_transaction(const std::string& identifier);
  /// The relay that joins the two devices of peer transaction `identifier`
  /// (suspends); a transaction this user takes no part in, or a service
  /// without relay, is refused as any failed request is; an answer without
  /// a host or a port raises IncompleteAnswerError.
  RelayEndpoint relay_endpoint(const std::string& identifier);
  std::vector<PeerTransaction> fetch_peer_transactions(const std::vector<int>& statuses, bool flag,
                                                       int number);
  /// The new transaction's identifier; an answer without one raises
  /// IncompleteAnswerError (so does save_peer_transaction's).
  std::string create_peer_transaction(const std::string& recipient,
                                      const std::vector<std::string>& files, std::int64_t number,
                                      const std::string& note);
  PeerTransactionCreated save_peer_transaction(const std::string& recipient,
                                               const std::vector<std::string>& files,
                                               std::int64_t number_1, std::int64_t number_2,
                                               bool flag, const vimo::UUID& device,
                                               const std::string& note,
                                               const boost::optional<std::string>& identifier,
                                               const boost::optional<vimo::UUID>& recipient_device);
  /// Reports a status change. Raises vimo::Error before sending when the
  /// status is 2 or 5 and the device is nil or its text empty. `end_reason`
  /// says why a failed, canceled or rejected status ended the transaction;
  /// the service keeps it with the record, for this account alone.
  /// `end_refusal` says why the recipient's device refused the files (a
  /// canceled status); the record tells both parties.
  TransferUpdate update_transaction(const std::string& identifier,
                                    const boost::optional<TransactionStatus>& status,
                                    const vimo::UUID& device, const std::string& device_text,
                                    const boost::optional<bool>& flag,
                                    const boost::optional<std::string>& end_reason = boost::none,
                                    const boost::optional<Refusal>& end_refusal = boost::none);
  void update_transaction_progress(const std::string& identifier,
                                   const boost::optional<double>& value,
                                   const boost::optional<std::int32_t>& mode,
                                   const boost::optional<bool>& toggle,
                                   const boost::optional<std::string>& end_reason = boost::none);
  /// Raises UpdateGoneError for a 410, UpdateFailedError for any other
  /// status but 200.
  void update_transaction_by_id(const std::string& identifier);
  /// Raises FetchGoneError for a 410.
  std::unique_ptr<Transaction> fetch_transaction(const std::string& identifier, bool full);

  // Links (each suspends).

  /// Raises PaymentRequiredError for a 402.
  LinkSaveAnswer save_link(const Files& files, const std::string& tag, const std::string& note,
                           bool flag, const boost::optional<std::string>& identifier);
  std::string request_link_text();
  std::unique_ptr<Transaction> fetch_link_transaction(const std::string& identifier, bool post);

  // Search and texts (each suspends).

  std::vector<User> search_users(const std::string& text, int first, int count);
  void send_raw_text(const std::string& text);
  TextAnswer fetch_text();

  const std::string protocol;
  const std::string host;
  const std::uint16_t port;
  const std::string base_url;
  CurlShare curl_share;
  /// Copied into every request; its cookie map carries the session.
  http::Request::Configuration configuration;
  /// How long a request is retried, from its first attempt.
  sched::Duration retry_limit;
  /// The login of the session's password sign-in; empty when signed out.
  std::string session_identity;
  std::string session_detail;
  /// Called by handle_error with the URL, by status.
  std::unordered_map<int, StatusHandler> status_handlers;
  std::mt19937 random;
  bool logged_in = false;

 private:
  /// One attempt's request, with the content type when one is given.
  http::Request make_attempt(const std::string& url, http::Method method,
                             const std::string& content_type) const;
  /// Whether `error` is one that no retry can mend.
  static bool permanent(const http::CurlError& error);
};

/// Whether the request's answer carries the service's marker header.
bool has_marker_header(const http::Request& request);
/// Raises PaymentRequiredError when the request's status is 402; returns
/// at once for any other status, leaving the answer unread. Suspends.
void check_quota(const Client& client, http::Request& request);
/// The request of `url` with `configuration` and the client's shared
/// settings; raises http::CurlError when libcurl refuses them.
http::Request make_request(const Client& client, const std::string& url, http::Method method,
                           const http::Request::Configuration& configuration);

}  // namespace server
