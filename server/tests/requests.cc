// Lookups, transactions and links against the local service.

#include <functional>
#include <sstream>

#include "server/errors.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "server/wire_names.hh"
#include "service_fixture.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/text_logger.hh"
#include "vimo/http/status_error.hh"
#include "vimo/serialization/errors.hh"

using namespace server;
using nlohmann::json;
using server::testing::FastClient;
using server::testing::ServiceTest;

namespace {

// Makes the client's typed calls against the local service and checks both directions: the records
// and errors a caller gets, and the paths, bodies and headers the service logged. Most tests sign
// up an account first and then work on state the service keeps, so later expectations depend on
// earlier calls. Answers the service would not give by itself are scripted, and control_post
// changes its state from outside, for example to set a quota or delete a transaction. The log
// grows during a test, so a helper's result depends on where it is called.
class Requests : public ServiceTest {};

/// The raw (still escaped) paths of the logged requests of `route`.
std::vector<std::string> raw_paths(const std::string& route) {
  // One path is kept for each request, repeats included, so the size of the result also tells how
  // often the route was called.
  std::vector<std::string> paths;
  for (const json& entry : ServiceTest::service->requests())
    if (entry.at("route") == route) paths.push_back(entry.at("path").get<std::string>());
  return paths;
}

// Each match overwrites the one before, so the last request wins. With no match the result is a
// JSON null, which fails a comparison with an object. Every matching body is parsed, so an earlier
// one that is not JSON throws.
json last_body(const std::string& route) {
  json found;
  for (const json& entry : ServiceTest::service->requests())
    if (entry.at("route") == route) found = json::parse(entry.at("body").get<std::string>());
  return found;
}

}  // namespace

TEST_F(Requests, UserLookupsAndTheir404Rows) {
  with_client([](FastClient& client) {
    server::Session mine = sign_up(client, "frank@example.org");
    std::string const id = mine.self.id;
    // The same missing user is reported in two ways: the existence calls answer false, the fetch
    // calls below raise UserNotFoundError.
    EXPECT_TRUE(client.user_exists("frank@example.org"));
    EXPECT_FALSE(client.user_exists("nobody@example.org"));
    EXPECT_TRUE(client.user_key_exists(id));
    EXPECT_FALSE(client.user_key_exists("no-such-key"));
    EXPECT_EQ(client.fetch_user(id).name, "Ada Lovelace");
    EXPECT_EQ(client.fetch_user_by_key("frank@example.org").id, id);
    EXPECT_THROW(client.fetch_user("no-such-user"), UserNotFoundError);
    EXPECT_THROW(client.fetch_user_by_key("no-such-user"), UserNotFoundError);
    EXPECT_THROW(client.fetch_user(""), vimo::Error);
    EXPECT_THROW(client.fetch_user_by_key(""), vimo::Error);

    // An unknown identifier is simply absent from the answer: two are asked for and one comes
    // back, keyed by its identifier.
    auto const users = client.fetch_users({id, "unknown"}, "1", "2");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.at(id).handle, mine.self.handle);
    // An empty list is still sent, as the logged empty array shows. The body holds only the ids;
    // the other two arguments do not appear in it.
    EXPECT_TRUE(client.fetch_users({}, "1", "2").empty());
    EXPECT_EQ(last_body("users_path"), json({{"ids", json::array()}}));

    EXPECT_EQ(client.fetch_devices().size(), 1u);
    EXPECT_NO_THROW(client.fetch_user_list());
    // A missing blob is an empty buffer, not an error.
    EXPECT_TRUE(client.fetch_blob("missing").empty());
    service->control_post("/blobs/b1", {{"raw", "bytes"}});
    // Compared as parsed JSON, since the service may space the stored text differently.
    EXPECT_EQ(json::parse(client.fetch_blob("b1").string()), json({{"raw", "bytes"}}));
    auto const found = client.search_users("Ada", 10, 0);
    EXPECT_FALSE(found.empty());
    // An empty search is still a request: its q parameter has to be present without a value, and
    // the zero has to be sent as count=0.
    client.search_users("", 10, 0);
    auto const search = raw_paths("user_search_path");
    ASSERT_EQ(search.size(), 2u);
    EXPECT_NE(search[0].find("q=Ada"), std::string::npos);
    for (const char* parameter : {"q=", "first=10", "count=0"})
      EXPECT_NE(search[1].find(parameter), std::string::npos) << parameter;
  });
}

// A device that has published no endpoint yet is an answer a transfer
// expects while it waits for its peer: one line at its level, and no
// backtrace (which is for faults, and costs far more than the request).
TEST_F(Requests, AnEndpointNotThereYetIsOneLineWithoutABacktrace) {
  // Declared outside the inner block, so the text can be read after the logger that writes to it
  // is gone.
  std::ostringstream text;
  {
    vimo::log::ScopedLogger captured(std::make_unique<vimo::log::TextLogger>(
        text, "server*:trace", vimo::log::TextLoggerOptions::ignoring_environment()));
    with_client([&](FastClient& client) {
      server::Session me = sign_up(client, "ned@example.org");
      // The 404 has to come before the 403, because the checks below split the log at the 403.
      service->script({{"route", "endpoint_path"}, {"status", 404}});
      EXPECT_THROW(client.fetch_endpoint(me.device.id.to_string()), EndpointNotFoundError);
      // Another refusal is still a fault, with its backtrace.
      service->script({{"route", "endpoint_path"}, {"status", 403}});
      EXPECT_THROW(client.fetch_endpoint(me.device.id.to_string()), vimo::http::StatusError);
    });
  }
  const std::string log = text.str();
  const auto refused = log.find("status 403");
  // Fatal because substr throws when it starts at npos.
  ASSERT_NE(refused, std::string::npos) << log;
  // The first part covers the sign-up and the 404, so neither of them may log an error or a
  // backtrace.
  const std::string before = log.substr(0, refused), after = log.substr(refused);
  EXPECT_NE(before.find("has published no endpoint"), std::string::npos) << log;
  EXPECT_EQ(before.find("status 404"), std::string::npos) << log;
  EXPECT_EQ(before.find("capture_backtrace"), std::string::npos) << log;
  EXPECT_EQ(before.find("ERROR"), std::string::npos) << log;
  // This also proves that the searched name does appear in a printed backtrace; without it, the
  // check for its absence above could pass for the wrong reason.
  EXPECT_NE(after.find("capture_backtrace"), std::string::npos) << log;
}

// Only a 404 means that something does not exist. Reading a 403 or 400 as false would report a
// user as missing when the service had merely refused to say.
TEST_F(Requests, AnExistenceProbeRaisesForAnyOtherRefusal) {
  with_client([](FastClient& client) {
    service->script({{"route", "user_probe_path"}, {"status", 403}, {"body", ""}});
    EXPECT_THROW(client.user_exists("x"), vimo::http::StatusError);
    service->script({{"route", "user_key_probe_path"}, {"status", 400}, {"body", ""}});
    EXPECT_THROW(client.user_key_exists("x"), vimo::http::StatusError);
  });
}

TEST_F(Requests, EveryPathParameterIsEscaped) {
  // Each character would change the address if sent bare: the slash adds a segment, the question
  // mark starts a query and the hash starts a fragment. Escaped they are %2F, %20 for the space,
  // %3F and %23.
  std::string const odd = "a/b c?#";
  std::string const escaped = "a%2Fb%20c%3F%23";
  with_client([&](FastClient& client) {
    sign_up(client, "grace@example.org");
    EXPECT_THROW(client.fetch_user(odd), UserNotFoundError);
    EXPECT_THROW(client.fetch_user_by_key(odd), UserNotFoundError);
    EXPECT_FALSE(client.user_exists(odd));
    EXPECT_TRUE(client.fetch_blob(odd).empty());
    // The same unknown identifier raises a different error type for each call, and callers depend
    // on which one.
    EXPECT_THROW(client.fetch_peer_transaction(odd), vimo::http::StatusError);
    EXPECT_THROW(client.update_transaction_by_id(odd), UpdateFailedError);
    EXPECT_THROW(client.fetch_link_transaction(odd, false), vimo::http::StatusError);
    // The arguments appear in the path as 7, then 1 for true, then the list [1,2] with its
    // brackets and comma escaped.
    client.fetch_peer_transactions({1, 2}, true, 7);
    for (const char* route :
         {"user_path", "user_by_key_path", "user_probe_path", "blob_path", "peer_transaction_path",
          "transaction_by_id_path", "link_transaction_path"}) {
      SCOPED_TRACE(route);
      auto const paths = raw_paths(route);
      // Each of these routes was called exactly once above; another call added to this test would
      // break the count.
      ASSERT_EQ(paths.size(), 1u);
      // The leading slash proves that the value begins a segment of its own and arrives whole.
      EXPECT_NE(paths[0].find("/" + escaped), std::string::npos) << paths[0];
      EXPECT_EQ(paths[0].find('#'), std::string::npos);
    }
    EXPECT_EQ(raw_paths("transactions_filter_path"),
              (std::vector<std::string>{"/api/transaction_filter/7/1/%5B1%2C2%5D"}));
  });
}

TEST_F(Requests, PeerTransactionFromCreationToProgress) {
  with_client([](FastClient& client) {
    // A second client, because a sign-up belongs to the client it is made with and the two parties
    // need separate accounts.
    FastClient recipient("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    server::Session them = sign_up(recipient, "henry@example.org");
    server::Session me = sign_up(client, "iris@example.org");

    std::string const created =
        client.create_peer_transaction(them.self.id, {"a.txt", "b.txt"}, 42, "a note");
    EXPECT_FALSE(created.empty());
    PeerTransaction fetched = client.fetch_peer_transaction(created);
    EXPECT_EQ(fetched.id, created);
    EXPECT_EQ(fetched.recipient_id, them.self.id);
    EXPECT_EQ(fetched.files, (std::list<std::string>{"a.txt", "b.txt"}));
    // Read through the recipient's client, which shows that the other party sees the transaction
    // too.
    EXPECT_EQ(recipient.fetch_peer_transaction(created).sender_id, me.self.id);
    // Both parties learn the same relay; the local service runs it on loopback.
    RelayEndpoint relay = client.relay_endpoint(created);
    EXPECT_EQ(relay.host, "127.0.0.1");
    EXPECT_GT(relay.port, 0);
    EXPECT_EQ(recipient.relay_endpoint(created).port, relay.port);
    EXPECT_THROW(client.relay_endpoint("no-such-transaction"), vimo::Error);

    // Without an identifier the save creates a transaction. The two absent optionals are left out
    // of the body, which has seven fields.
    PeerTransactionCreated saved = client.save_peer_transaction(
        them.self.id, {"c.bin"}, 3, 1, false, me.device.id, "saved", boost::none, boost::none);
    EXPECT_FALSE(saved.created_id.empty());
    EXPECT_EQ(saved.recipient.id, them.self.id);
    EXPECT_EQ(last_body("transaction_save_path").size(), 7u);
    // With an identifier the save goes to another route and changes the existing transaction, so
    // the same identifier comes back. The recipient's device is now given as well, and the body
    // has eight fields.
    PeerTransactionCreated updated =
        client.save_peer_transaction(them.self.id, {"c.bin", "d.bin"}, 4, 2, true, me.device.id,
                                     "again", saved.created_id, them.device.id);
    EXPECT_EQ(updated.created_id, saved.created_id);
    EXPECT_EQ(last_body("transaction_item_path").size(), 8u);
    EXPECT_EQ(client.fetch_peer_transaction(saved.created_id).recipient_device_id, them.device.id);

    TransferUpdate update =
        client.update_transaction(created, status_accepted, me.device.id, "laptop", true);
    EXPECT_FALSE(update.location);
    EXPECT_TRUE(update.opt_flag && *update.opt_flag);
    EXPECT_EQ(client.fetch_peer_transaction(created).status, status_accepted);
    // A change of status has to say which device made it: a null device identifier is refused
    // here, and an empty device name just below.
    EXPECT_THROW(
        client.update_transaction(created, status_rejected, vimo::UUID(), "x", boost::none),
        vimo::Error);
    EXPECT_THROW(client.update_transaction(created, status_rejected, me.device.id, "", boost::none),
                 vimo::Error);
    // Without a status the null device and the empty name are accepted, and both are left out of
    // the body.
    client.update_transaction(created, boost::none, vimo::UUID(), "", boost::none);
    EXPECT_EQ(last_body("transaction_update_path"), json({{"transaction_id", created}}));

    // Only the values that are set are sent. The 1 goes out as mode and becomes the transaction's
    // status, replacing the accepted status set earlier.
    client.update_transaction_progress(created, boost::none, 1, boost::none);
    EXPECT_EQ(last_body("transaction_values_path"), json({{"mode", 1}}));
    client.update_transaction_progress(created, 0.5, boost::none, true);
    EXPECT_EQ(client.fetch_peer_transaction(created).status, 1);
    client.update_transaction_by_id(created);

    std::unique_ptr<Transaction> any = client.fetch_transaction(created, true);
    // The answer comes as the base type, so the cast is what shows that a peer transaction was
    // built. Fatal, because the pointer is used next.
    ASSERT_NE(dynamic_cast<PeerTransaction*>(any.get()), nullptr);
    EXPECT_EQ(any->id, created);
    // An empty list of statuses means no filter, not that nothing matches.
    EXPECT_EQ(client.fetch_peer_transactions({}, false, 0).size(), 2u);
    // Both are created (1): the one moved there, and the saved one, whose save described it.
    EXPECT_EQ(client.fetch_peer_transactions({1}, false, 0).size(), 2u);
    EXPECT_EQ(client.fetch_peer_transactions({0}, false, 0).size(), 0u);

    AccountSnapshot snapshot = client.fetch_snapshot(false);
    EXPECT_EQ(snapshot.transactions.size(), 2u);
    EXPECT_EQ(snapshot.transactions.at(created).status, 1);

    // A deleted transaction and one that never existed are told apart: the first raises the two
    // Gone errors, the second the plain status and update errors.
    service->control_post("/transactions/" + created + "/delete", json::object());
    EXPECT_THROW(client.fetch_transaction(created, false), FetchGoneError);
    EXPECT_THROW(client.update_transaction_by_id(created), UpdateGoneError);
    EXPECT_THROW(client.fetch_transaction("no-such-one", false), vimo::http::StatusError);
    EXPECT_THROW(client.update_transaction_by_id("no-such-one"), UpdateFailedError);
  });
}

TEST_F(Requests, LinksTheirTextsAndTheQuota) {
  with_client([](FastClient& client) {
    server::Session me = sign_up(client, "jack@example.org");
    LinkSaveAnswer saved =
        client.save_link({{"a.txt", 10}, {"b.txt", 20}}, "tag", "note", false, boost::none);
    EXPECT_FALSE(saved.link.id.empty());
    EXPECT_EQ(saved.link.total_size(), 30);
    // Saving with the identifier replaces the files and does not add to them: the link's size goes
    // from 10 + 20 = 30 to 10, as the fetch below confirms.
    LinkSaveAnswer again = client.save_link({{"a.txt", 10}}, "tag", "note 2", true, saved.link.id);
    EXPECT_EQ(again.link.id, saved.link.id);
    // Only the second save carried an identifier, so only that one used the item route.
    EXPECT_EQ(raw_paths("link_item_path").size(), 1u);
    std::unique_ptr<Transaction> fetched = client.fetch_link_transaction(saved.link.id, true);
    auto* link = dynamic_cast<LinkTransaction*>(fetched.get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->total_size(), 10);
    EXPECT_EQ(last_body("link_transaction_path"), json::object());
    EXPECT_NE(
        dynamic_cast<LinkTransaction*>(client.fetch_link_transaction(saved.link.id, false).get()),
        nullptr);
    EXPECT_FALSE(client.request_link_text().empty());
    EXPECT_EQ(client.fetch_links("0", "10", true).size(), 1u);
    // The two bounds and the flag are segments of the path; true is written as "all".
    EXPECT_EQ(raw_paths("links_list_path").back(), "/api/link_list/0/10/all");
    EXPECT_EQ(client.fetch_links("0", "10", false).size(), 1u);

    // The link saved above holds 10 of the 15 allowed, so another 100 cannot fit. The error
    // reports these two figures, 10 as number_a and 15 as number_b.
    service->control_post("/accounts", {{"login", "jack@example.org"}, {"quota", 15}});
    try {
      client.save_link({{"big", 100}}, "tag", "note", false, boost::none);
      ADD_FAILURE() << "a save past the quota raises";
    } catch (const PaymentRequiredError& error) {
      EXPECT_FALSE(std::string(error.what()).empty());
      EXPECT_EQ(error.number_a, 10);
      EXPECT_EQ(error.number_b, 15);
    }
    // A scripted body shows that the error's text and numbers are taken from the answer: reason
    // becomes what().
    service->script({{"route", "link_text_path"},
                     {"status", 402},
                     {"body", {{"reason", "full"}, {"number_a", 5}, {"number_b", 6}}}});
    try {
      client.request_link_text();
      ADD_FAILURE() << "a 402 raises";
    } catch (const PaymentRequiredError& error) {
      EXPECT_STREQ(error.what(), "full");
      EXPECT_EQ(error.number_a, 5);
      EXPECT_EQ(error.number_b, 6);
    }
    // A 402 whose body cannot be read raises the reader's error in place of a PaymentRequiredError
    // with made-up numbers.
    service->script({{"route", "link_text_path"}, {"status", 402}, {"body", "no JSON here"}});
    EXPECT_THROW(client.request_link_text(), vimo::serialization::Error);
  });
}

// An answer that reads as JSON but lacks what the caller acts on is an
// error, never taken for a success with empty values.
TEST_F(Requests, AnAnswerWithoutWhatItMustSayIsAnError) {
  with_client([](FastClient& client) {
    server::Session me = sign_up(client, "lena@example.org");
    const std::string device = me.device.id.to_string();
    // The call is a std::function so that each row can use another method. It refers to client and
    // device, which are declared before the rows and outlive them.
    struct Row {
      const char* name;
      const char* route;
      json body;
      std::function<void()> call;
    };
    // Each row spoils one thing and leaves the rest usable, so the error can only come from that
    // field. A port of 70000 is above 65535 and counts as none.
    const std::vector<Row> rows = {
        {"an endpoint without a host",
         "endpoint_path",
         {{"host_text", ""}, {"value_1", 4000}, {"value_2", 0}},
         [&] { client.fetch_endpoint(device); }},
        {"an endpoint without a port",
         "endpoint_path",
         {{"host_text", "10.0.0.1"}, {"value_1", 0}, {"value_2", 0}},
         [&] { client.fetch_endpoint(device); }},
        {"a relay without a host",
         "relay_endpoint_path",
         {{"host", ""}, {"port", 4000}},
         [&] { client.relay_endpoint("some-transaction"); }},
        {"a relay whose port is none",
         "relay_endpoint_path",
         {{"host", "relay"}, {"port", 70000}},
         [&] { client.relay_endpoint("some-transaction"); }},
        {"a transaction without its identifier",
         "transactions_path",
         {{"created_id", ""}},
         [&] { client.create_peer_transaction("bob@example.org", {"a.txt"}, 1, "note"); }},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      service->script({{"route", row.route}, {"body", row.body}});
      EXPECT_THROW(row.call(), IncompleteAnswerError);
    }
  });
}

TEST_F(Requests, EndpointsDevicesAndTexts) {
  with_client([](FastClient& client) {
    server::Session me = sign_up(client, "kate@example.org");
    Device device = client.update_device(me.device.id, "a", "b", "c");
    EXPECT_EQ(device.id, me.device.id);
    EXPECT_EQ(client.fetch_device(me.device.id).id, me.device.id);
    // The second list is empty and must still be sent, as an empty array, as the comparison below
    // expects.
    client.update_endpoints(me.device.id.to_string(), me.device.id,
                            {{"10.0.0.1", 4000}, {"192.168.1.2", 4001}}, {});
    EXPECT_EQ(
        last_body("endpoints_path"),
        json({{"device", me.device.id.to_string()},
              {"endpoints_1",
               {{{"addr", "10.0.0.1"}, {"port", 4000}}, {{"addr", "192.168.1.2"}, {"port", 4001}}}},
              {"endpoints_2", json::array()}}));
    // Answered by the service itself, with no script, from the endpoints published just above.
    DeviceEndpoint endpoint = client.fetch_endpoint(me.device.id.to_string());
    EXPECT_FALSE(endpoint.host_text.empty());

    client.send_raw_text("raw \"text\"");
    auto const raw = service->requests();
    for (const json& entry : raw) {
      if (entry.at("route") != "raw_text_path") continue;
      // The logged body is the bare text: quotes are neither escaped nor wrapped as they would be
      // in JSON.
      EXPECT_EQ(entry.at("body"), "raw \"text\"");
      bool typed = false;
      // Headers are logged as pairs of name and value. The content type has to match, because the
      // body alone does not say that it is plain text.
      for (const json& header : entry.at("headers"))
        if (header[0] == "Content-Type") typed = header[1] == wire::content_type::raw_text;
      EXPECT_TRUE(typed);
    }
    client.send_text_a("a");
    client.send_text_c("c");
    client.put_text("reference");
    EXPECT_NO_THROW(client.fetch_text());
    // Here a 403 becomes a RefusedError carrying the answer's body, even an empty one, where the
    // existence calls raise a StatusError for the same status.
    service->script({{"route", "text_submission_path"}, {"status", 403}, {"body", ""}});
    try {
      client.submit_text("x");
      ADD_FAILURE();
    } catch (const RefusedError& error) {
      EXPECT_STREQ(error.what(), "");
    }
    // The scripted refusal was used up by the call above, so this error is about the empty text
    // alone.
    EXPECT_THROW(client.submit_text(""), BadRequestError);
  });
}
