// The service's records read from golden JSON and written back.

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <nlohmann/json.hpp>

#include "server/records/account_snapshot.hh"
#include "server/records/answers.hh"
#include "server/records/device.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "server/records/watched_record.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"
#include "vimo/serialization/errors.hh"

using namespace server;
using nlohmann::json;
using vimo::serialization::json::SerializerIn;
using vimo::serialization::json::SerializerOut;

namespace {

/// Reads a T from `text` through its reading constructor.
template <class T>
T read(const std::string& text) {
  // A member that is missing or of the wrong type makes the constructor throw, and the exception
  // passes through to the caller. Tests rely on this to tell a refused record from one filled with
  // defaults.
  std::istringstream stream(text);
  SerializerIn in(stream, false);
  return T(in);
}

/// Writes `record` through its field list and returns the JSON text.
template <class T>
std::string write(T& record) {
  // The text is taken after the inner block has destroyed the serializer, so that its output is
  // complete by then.
  std::ostringstream stream;
  {
    SerializerOut out(stream, false);
    record.serialize(out);
  }
  return stream.str();
}

/// Reads the list under `name` of objects of the hierarchy of Base.
template <class Base>
std::vector<std::unique_ptr<Base>> read_list(SerializerIn& in, const std::string& name) {
  // enter() and leave() must frame the array under the same name. The length is given as -1
  // because it isn't known before reading, and the callback runs once per element. If an element
  // fails, the exception drops the whole list.
  std::vector<std::unique_ptr<Base>> list;
  in.enter(name);
  in.serialize_array(name, -1, [&] {
    std::unique_ptr<Base> element;
    // The class is chosen by the type name stored in the element's own object, such as "peer" or
    // "link"; an unknown name throws.
    vimo::serialization::read_polymorphic(in, name, element);
    list.push_back(std::move(element));
  });
  in.leave(name);
  return list;
}

// The counterpart of read_list with one difference: when writing, the length is known and the
// callback runs once, so it has to loop over the elements itself.
template <class Base>
void write_list(SerializerOut& out, const std::string& name,
                std::vector<std::unique_ptr<Base>>& list) {
  out.enter(name);
  out.serialize_array(name, static_cast<int>(list.size()), [&] {
    for (auto& element : list) out._serialize_element(name, *element);
  });
  out.leave(name);
}

// Instantiated per record type, which gives the functions of one signature that the table of cases
// stores.
template <class T>
std::string round_trip(const std::string& text) {
  T record = read<T>(text);
  return write(record);
}

const char user_json[] =
    R"({"id":"u1","name":"Ada","handle":"ada","text_1":"t1",
        "device_ids":["0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"],"text_2":"t2",
        "extra_a":"a","extra_b":"b","extra_c":"c"})";
// Without login_alt, so preferred_login() has just the login to return.
const char self_json[] =
    R"({"id":"u1","name":"Ada","handle":"ada","text_1":"","device_ids":[],"text_2":"",
        "login":"ada@example.org","text_3":"t3","devices":["d1","d2"],"list_2":[]})";
const char device_json[] =
    R"({"id":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","name":"laptop",
        "time_1":"2014-03-04T05:06:07.000000Z","text_1":"x","text_3":"z"})";
// has_extra and extra belong together: extra is written back only while has_extra is true, so a
// case that changes one must expect the other to follow.
const char peer_json[] =
    R"({"id":"t1","sender_id":"u1","text_1":"Ada","sender_device_id":
        "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","recipient_id":"u2","text_2":"Bob",
        "recipient_device_id":"00000000-0000-0000-0000-000000000000","text_3":"",
        "text_4":"note","files":["a.txt","b/c.bin"],"number_1":12,"number_2":-3,
        "real_1":0.5,"real_2":1.25,"flag_1":true,"has_extra":true,"extra":"e",
        "peer_endpoint":{"user_id":"u2","device_id":"00000000-0000-0000-0000-000000000000"},
        "status":7,"flag_2":true,"flag_3":false,"end_reason":"a file changed",
        "end_device":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})";
// The file sizes 1 and 2 add up to the total_size() of 3 expected further down.
const char link_json[] =
    R"({"link_id":"l1","count_a":4,"real_1":0.0,"files":[["a",1],["b",2]],
        "text_a":"a","text_b":"b","real_2":2.5,"text_c":"https://l/1","sender_device_id":
        "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","sender_id":"u1","text_d":"d","status":1,
        "option_flag":false,"end_reason":"","end_device":"00000000-0000-0000-0000-000000000000"})";
// second_count is 2^64-1, the largest unsigned 64-bit value, so a detour through a signed or
// floating-point number would show.
const char watched_json[] =
    R"({"first_text":"f","second_text":"s","kind":"plus","first_count":1,
        "second_count":18446744073709551615})";
const char session_json[] =
    R"({"self":{"id":"u1","name":"Ada","handle":"ada","text_1":"","device_ids":[],
        "text_2":"","text_3":"","devices":[],"list_2":[]},
        "device":{"id":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","name":"laptop"},
        "service":{"host":"127.0.0.1","port":4433,"number":1},
        "settings":[["a","1"]],"flag":true,"extra_d":"d"})";
// The member _location names the class to build: "url" gives a SimpleLocation here, and "req" a
// RequestLocation in the next text.
const char update_json[] =
    R"({"location":{"_location":"url","address":"https://store/x",
        "second_time":"2014-03-04T05:06:07.000000Z","first_time":"2015-01-02T03:04:05.000000Z"},
        "opt_flag":true})";
const char request_location_json[] =
    R"({"location":{"_location":"req","method":"PUT","url":"https://store/y",
        "content_type":"application/octet-stream","authorization":"AWS4 x","token":"t",
        "checksum":"c","valid_until":"2014-03-04T05:06:07.000000Z",
        "valid_from":"2014-03-04T04:06:07.000000Z"},"extra_b":"b"})";
// The link carries its own _type, because the answer holds it as a transaction of a class chosen
// at run time. It has no option_flag, and none may appear when it is written back.
const char link_save_json[] =
    R"({"link":{"_type":"link","link_id":"l2","count_a":0,"real_1":0.0,"files":[],"text_a":"",
        "text_b":"","real_2":0.0,"text_c":"","sender_device_id":
        "00000000-0000-0000-0000-000000000000","sender_id":"u1","text_d":"","status":0,
        "end_reason":"","end_device":"00000000-0000-0000-0000-000000000000"}})";

// A case whose output equals its input leaves `output` empty, so a filled one marks where reading
// normalises the record.
struct RoundTrip {
  const char* name;
  std::function<std::string(const std::string&)> round_trip;
  std::string input;
  /// What writing the record back gives; empty: the input itself.
  std::string output;
};

// Works on top-level members only, and a key that isn't there is passed over. The result is dumped
// again, so its layout and member order differ from the golden text.
std::string without(const std::string& text, const std::vector<std::string>& keys) {
  json value = json::parse(text);
  for (const std::string& key : keys) value.erase(key);
  return value.dump();
}

// Adds or replaces whole top-level members and doesn't merge nested objects: setting peer_endpoint
// to 3 discards the object that was there.
std::string with(const std::string& text, const json& members) {
  json value = json::parse(text);
  value.update(members);
  return value.dump();
}

}  // namespace

TEST(Records, ReadFromGoldenJsonAndWrittenBack) {
  // Tolerated members that are missing or ill-typed are read as defaults and then written out. For
  // example, has_extra given as the number 1 reads as false, so extra is dropped although it was
  // sent. An ill-typed end_refusal vanishes as a whole, and the unknown kind "gold" becomes
  // "basic". Optional members such as option_flag, by contrast, stay absent.
  const std::vector<RoundTrip> cases = {
      {"user", round_trip<User>, user_json, ""},
      {"user without optional members", round_trip<User>,
       without(user_json, {"extra_a", "extra_b", "extra_c"}), ""},
      {"self", round_trip<Self>, self_json, ""},
      {"device", round_trip<Device>, device_json, ""},
      {"device with id and name only", round_trip<Device>,
       without(device_json, {"time_1", "text_1", "text_3"}), ""},
      {"peer transaction", round_trip<PeerTransaction>, peer_json, ""},
      {"peer transaction without tolerated members", round_trip<PeerTransaction>,
       without(peer_json, {"has_extra", "extra", "peer_endpoint", "flag_2", "flag_3", "end_reason",
                           "end_device"}),
       with(without(peer_json, {"extra"}),
            {{"has_extra", false},
             {"flag_2", false},
             {"flag_3", false},
             {"end_reason", ""},
             {"end_device", "00000000-0000-0000-0000-000000000000"},
             {"peer_endpoint",
              {{"user_id", ""}, {"device_id", "00000000-0000-0000-0000-000000000000"}}}})},
      {"peer transaction whose extra is switched off", round_trip<PeerTransaction>,
       with(peer_json, {{"has_extra", false}}),
       without(with(peer_json, {{"has_extra", false}}), {"extra"})},
      {"peer transaction with ill-typed tolerated members", round_trip<PeerTransaction>,
       with(peer_json, {{"flag_2", "yes"},
                        {"peer_endpoint", 3},
                        {"has_extra", 1},
                        {"end_reason", 4},
                        {"end_device", "not a device"}}),
       with(without(peer_json, {"extra"}),
            {{"has_extra", false},
             {"flag_2", false},
             {"end_reason", ""},
             {"end_device", "00000000-0000-0000-0000-000000000000"},
             {"peer_endpoint",
              {{"user_id", ""}, {"device_id", "00000000-0000-0000-0000-000000000000"}}}})},
      {"peer transaction refused for want of room", round_trip<PeerTransaction>,
       with(peer_json, {{"status", 6},
                        {"end_refusal",
                         {{"cause", "no_room"}, {"number_a", 200000000}, {"number_b", 52428800}}}}),
       ""},
      {"peer transaction with an ill-typed refusal", round_trip<PeerTransaction>,
       with(peer_json, {{"end_refusal", {{"cause", 7}}}}), peer_json},
      {"link transaction", round_trip<LinkTransaction>, link_json, ""},
      {"link transaction without its optional flag", round_trip<LinkTransaction>,
       without(link_json, {"option_flag"}), ""},
      {"link transaction of a service that keeps no end", round_trip<LinkTransaction>,
       without(link_json, {"end_reason", "end_device"}), link_json},
      {"watched record", round_trip<WatchedRecord>, watched_json, ""},
      {"watched record of an unknown kind", round_trip<WatchedRecord>,
       with(watched_json, {{"kind", "gold"}}), with(watched_json, {{"kind", "basic"}})},
      {"session", round_trip<Session>, session_json, ""},
      {"status update with a plain location", round_trip<TransferUpdate>, update_json, ""},
      {"status update with a request location", round_trip<TransferUpdate>, request_location_json,
       ""},
      {"status update without location", round_trip<TransferUpdate>, R"({"extra_a":"a"})", ""},
      {"link save answer", round_trip<LinkSaveAnswer>, link_save_json, ""},
      {"link save answer with a location", round_trip<LinkSaveAnswer>,
       with(link_save_json, {{"location", json::parse(update_json)["location"]}}), ""},
      {"account created", round_trip<AccountCreated>, R"({"result_text":"ok","extra_d":"d"})", ""},
      {"subject answer", round_trip<SubjectAnswer>, R"({"subject":"s","extra_a":"a","detail":"d"})",
       ""},
      {"device endpoint", round_trip<DeviceEndpoint>,
       R"({"host_text":"10.0.0.1","value_1":4000,"value_2":-1})", ""},
      {"transaction created", round_trip<PeerTransactionCreated>,
       with(R"({"created_id":"t9","recipient_flag":true})",
            {{"recipient", json::parse(user_json)}}),
       ""},
      {"text pair", round_trip<TextPair>, R"({"first":"1","second":"2"})", ""},
      {"string list pair", round_trip<StringListPair>,
       R"({"first_list":["a","b","c"],"second_list":[]})", ""},
  };
  for (const RoundTrip& row : cases) {
    SCOPED_TRACE(row.name);
    std::string written;
    ASSERT_NO_THROW(written = row.round_trip(row.input));
    // Compared as parsed values, so that white space and the order of members don't count.
    EXPECT_EQ(json::parse(written), json::parse(row.output.empty() ? row.input : row.output));
  }
}

TEST(Records, MissingOrIllTypedRequiredMembersFailTheRecord) {
  // Each read is wrapped in a lambda so that it runs, and throws, inside EXPECT_THROW below and
  // not while the table is being built. The rows show that values are not converted: the text "12"
  // is no number, and -1 is no count.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"user without id", [] { read<User>(without(user_json, {"id"})); }},
      {"peer transaction without status",
       [] { read<PeerTransaction>(without(peer_json, {"status"})); }},
      {"peer transaction with a text for a number",
       [] {
         read<PeerTransaction>(with(peer_json, {{"number_1", "12"}}));
       }},
      {"link transaction whose file has three items",
       [] {
         read<LinkTransaction>(with(link_json, {{"files", {{"a", 1, 2}}}}));
       }},
      {"link transaction with a negative count",
       [] {
         read<LinkTransaction>(with(link_json, {{"count_a", -1}}));
       }},
      {"device with a bad identifier",
       [] {
         read<Device>(with(device_json, {{"id", "x"}}));
       }},
      {"location of an unregistered class",
       [] {
         read<TransferUpdate>(R"({"location":{"_location":"ftp","address":"x",
                                  "second_time":"2014-03-04T05:06:07Z",
                                  "first_time":"2014-03-04T05:06:07Z"}})");
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.first);
    EXPECT_THROW(row.second(), vimo::serialization::Error);
  }
}

TEST(Records, PolymorphicTransactionsKeepTheirKind) {
  // The golden texts lack the _type member, which a list of mixed classes needs, so it is added
  // here to both.
  std::string const list = R"({"list":[)" + with(peer_json, {{"_type", "peer"}}) + "," +
                           with(link_json, {{"_type", "link"}}) + "]}";
  std::istringstream stream(list);
  SerializerIn in(stream, false);
  auto read_back = read_list<Transaction>(in, "list");
  // Stops the test before the two elements are indexed.
  ASSERT_EQ(read_back.size(), 2u);
  auto* peer = dynamic_cast<PeerTransaction*>(read_back[0].get());
  auto* link = dynamic_cast<LinkTransaction*>(read_back[1].get());
  ASSERT_NE(peer, nullptr);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(peer->files, (std::list<std::string>{"a.txt", "b/c.bin"}));
  EXPECT_EQ(link->total_size(), 3);
  std::ostringstream out_stream;
  {
    SerializerOut out(out_stream, false);
    write_list(out, "list", read_back);
  }
  // Equality with the whole input also proves that the _type members are written back, though the
  // elements are held as plain Transaction.
  EXPECT_EQ(json::parse(out_stream.str()), json::parse(list));

  std::string const unknown = with(peer_json, {{"_type", "fax"}});
  std::istringstream unknown_stream(R"({"list":[)" + unknown + "]}");
  SerializerIn unknown_in(unknown_stream, false);
  // One element of an unknown class fails the whole list; it is not skipped.
  EXPECT_THROW(read_list<Transaction>(unknown_in, "list"), vimo::serialization::Error);
}

TEST(Records, WatchedRecordSignalsOnlyAfterAWholeRead) {
  WatchedRecord record;
  std::vector<std::string> fired;
  // Listeners are put on three of the five fields, and each adds a line to the same vector, so the
  // order of the signals is recorded too.
  record.first_text.changed.connect([&](const std::string& v) { fired.push_back("first " + v); });
  record.kind.changed.connect(
      [&](WatchedRecordKind k) { fired.push_back("kind " + to_string(k)); });
  record.second_count.changed.connect(
      [&](std::uint64_t v) { fired.push_back("second " + std::to_string(v)); });

  // first_text and kind are present and valid here; only second_count is missing.
  std::istringstream incomplete(without(watched_json, {"second_count"}));
  SerializerIn partial(incomplete, false);
  EXPECT_THROW(record.serialize(partial), vimo::serialization::Error);
  // Neither a signal nor a value may come from the failed read: first_text is still empty although
  // the text supplied "f". The record takes over new values only once all of them have been read.
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(record.first_text.value, "");

  // The second round reads the same values and must signal again, so signals mean that a read was
  // completed and not that a value differs.
  for (int i = 0; i < 2; ++i) {
    std::istringstream whole(watched_json);
    SerializerIn in(whole, false);
    record.serialize(in);
  }
  // The order of the fields in the record, with first_count left out because nothing listens to
  // it.
  std::vector<std::string> const once = {"first f", "kind plus", "second 18446744073709551615"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(fired, twice);

  WatchedRecord copy(record);
  // Emptied after the copy is made, so that an entry found below could only come from reading into
  // the copy.
  fired.clear();
  std::istringstream again(watched_json);
  SerializerIn in(again, false);
  copy.serialize(in);
  EXPECT_TRUE(fired.empty()) << "a copy has no listeners";
}

TEST(Records, SnapshotMergesTransactionsByIdentifier) {
  // with() and without() return text, so the transactions enter this value as JSON strings and not
  // as objects. A single parsed object in braces becomes an array of one element, as links, users
  // and devices need.
  json snapshot = {
      {"transactions",
       {with(peer_json, {{"id", "a"}, {"text_4", "first"}}),
        with(peer_json, {{"id", "a"}, {"text_4", "second"}}),
        with(peer_json, {{"id", "b"}, {"text_4", "b"}})}},
      {"transaction_updates",
       {without(with(peer_json, {{"id", "b"}, {"text_4", "updated"}}), {"extra"}),
        with(peer_json, {{"id", "c"}, {"text_4", "new"}})}},
      {"links", {json::parse(link_json)}},
      {"users", {json::parse(user_json)}},
      {"devices", {json::parse(device_json)}},
      {"pairs", {{{"first", "x"}, {"second", "y"}}}},
      {"watched", json::parse(watched_json)},
  };
  // Turns the strings back into objects; without this step the snapshot would hold lists of texts
  // and could not be read as transactions.
  for (auto& element : snapshot["transactions"]) element = json::parse(element.get<std::string>());
  for (auto& element : snapshot["transaction_updates"])
    element = json::parse(element.get<std::string>());
  AccountSnapshot read_back = read<AccountSnapshot>(snapshot.dump());
  // Five entries shrink to three, for a, b and c.
  ASSERT_EQ(read_back.transactions.size(), 3u);
  // Among the transactions the first entry for an identifier stays and a later duplicate is
  // dropped. An entry in transaction_updates does replace an earlier one, as b shows, and adds an
  // unknown identifier, as c does.
  EXPECT_EQ(read_back.transactions.at("a").text_4, "first");
  EXPECT_EQ(read_back.transactions.at("b").text_4, "updated");
  // The update for b came without extra, while the entry it replaced had one, so a merge member by
  // member would have kept the old text.
  EXPECT_FALSE(read_back.transactions.at("b").extra) << "an update replaces the whole entry";
  EXPECT_EQ(read_back.transactions.at("c").text_4, "new");
  ASSERT_EQ(read_back.links.size(), 1u);
  EXPECT_EQ(read_back.links[0].text_c, "https://l/1");
  ASSERT_EQ(read_back.devices.size(), 1u);
  EXPECT_EQ(read_back.devices[0].name.value, "laptop");
  EXPECT_EQ(read_back.pairs.at(0).second, "y");
  EXPECT_EQ(read_back.watched.kind.value, watched_kind_1);
}

TEST(Records, PrintedFormsCarryNoLogin) {
  Self self = read<Self>(self_json);
  EXPECT_EQ(self.preferred_login(), "ada@example.org");
  // The printed form may end up in places where a login doesn't belong, so a new field in
  // stringify() must not bring it back.
  EXPECT_EQ(self.stringify().find("ada@example.org"), std::string::npos);
  Self nobody;
  EXPECT_EQ(nobody.preferred_login(), "");
  // login_alt is what preferred_login() falls back on when there is no login; with neither, it
  // returns an empty string.
  nobody.login_alt = std::string("alt");
  EXPECT_EQ(nobody.preferred_login(), "alt");

  PeerTransaction transaction;
  // A default transaction prints as "new", with its identifier, sender and recipient empty.
  EXPECT_EQ(transaction.stringify(), "PeerTransaction(, new, from  to )");
  Transaction& base = transaction;
  // Status 3 has no name, so the place between the commas stays empty and no number is shown. It
  // is set through the base class and must show in the derived one's text.
  base.status = static_cast<TransactionStatus>(3);
  EXPECT_EQ(transaction.stringify(), "PeerTransaction(, , from  to )");
  StringListPair pair({"a", "b", "c"}, {});
  // Prints the lengths of the two lists, 3 and 0, and not their contents.
  EXPECT_EQ(pair.stringify(), "StringListPair(3 / 0)");
}

TEST(Records, StatusesPrintWhatTheirNumbersMean) {
  // The row for 3 pins down that an unnamed status gives an empty string and not a null pointer,
  // which EXPECT_STREQ would tell apart.
  const std::pair<std::int32_t, const char*> cases[] = {
      {2, "accepted"}, {4, "finished"}, {5, "rejected"}, {6, "canceled"},
      {7, "failed"},   {8, "deleted"},  {10, "stored"},  {3, ""}};
  for (const auto& [value, name] : cases)
    EXPECT_STREQ(status_name(static_cast<TransactionStatus>(value)), name) << value;
}

namespace {
/// A location class that nobody registered.
class StrayLocation : public TransferLocation {
 public:
  // Writes nothing, so the error expected for this class can't come from one of its fields.
  void serialize(vimo::serialization::Serializer&) override {}
  std::unique_ptr<TransferLocation> clone() const override {
    return std::make_unique<StrayLocation>();
  }
};
}  // namespace

TEST(Records, LocationsCloneAndOnlyRegisteredOnesAreWritten) {
  TransferUpdate update = read<TransferUpdate>(update_json);
  auto* simple = dynamic_cast<SimpleLocation*>(update.location.get());
  ASSERT_NE(simple, nullptr);
  std::unique_ptr<TransferLocation> copy = simple->clone();
  // The original is destroyed before the copy is examined, so the copy must own its data and can't
  // point into the original.
  update.location.reset();
  auto* simple_copy = dynamic_cast<SimpleLocation*>(copy.get());
  ASSERT_NE(simple_copy, nullptr);
  EXPECT_EQ(simple_copy->address, "https://store/x");
  // The time is given in the JSON as 2015-01-02T03:04:05.000000Z and is kept as that same clock
  // time, without a shift to a local zone.
  EXPECT_EQ(simple_copy->first_time, boost::posix_time::time_from_string("2015-01-02 03:04:05"));

  TransferUpdate request = read<TransferUpdate>(request_location_json);
  auto* described = dynamic_cast<RequestLocation*>(request.location.get());
  ASSERT_NE(described, nullptr);
  // The size does not occur in the JSON above, so it is set by hand to a value that a clone can
  // only have by copying the member itself.
  described->size = 77;
  std::unique_ptr<TransferLocation> request_copy = described->clone();
  auto* described_copy = dynamic_cast<RequestLocation*>(request_copy.get());
  ASSERT_NE(described_copy, nullptr);
  // The casts select the comparison of the description part, which both objects inherit.
  EXPECT_TRUE(static_cast<RequestDescription&>(*described_copy) ==
              static_cast<RequestDescription&>(*described));

  TransferUpdate stray;
  stray.location = std::make_unique<StrayLocation>();
  // Writing needs the name under which a location's class is registered. This one has none, so the
  // write fails instead of producing an object that could not be read back.
  EXPECT_THROW(write(stray), vimo::serialization::Error);
}
