// Transfers through the hub with a second party on the local service:
// what the hub announces, the interface's guesses and the engine's
// confirmations, and the counters after each step.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "engine/facade/api.hh"
#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"

namespace {

namespace bfs = boost::filesystem;
namespace status = vorn::status;
using vorn_test::HubFixture;

// Binary mode, so that the bytes compare exactly. A file that cannot be opened reads as an empty
// string.
std::string read(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HubTransfers : public HubFixture {
 protected:
  // The signals are connected after both parties are set up, so the lists hold what the hub
  // announces from then on and a test can compare them whole.
  void SetUp() override {
    HubFixture::SetUp();
    sign_up_alice();
    bob_driver();
    QObject::connect(hub.get(), &vorn::State::transaction_added,
                     [this](std::uint32_t id) { added.push_back(id); });
    // The signal carries an id alone; the status is looked up while it is being delivered, so each
    // entry is the status shown at that moment.
    QObject::connect(hub.get(), &vorn::State::transaction_status_changed,
                     [this](std::uint32_t id) { statuses.push_back(status_of(id)); });
    QObject::connect(hub.get(), &vorn::State::acceptable_count_changed,
                     [this](int n) { acceptable.push_back(n); });
    QObject::connect(hub.get(), &vorn::State::running_count_changed,
                     [this](int n) { running.push_back(n); });
  }

  // Bob sends `file` to Alice; the hub's id of the new transaction.
  std::uint32_t receive(const bfs::path& file) {
    // Fit for a test with nothing else waiting, since it waits for a count of exactly 1. If
    // nothing arrives the expectation fails, but the helper goes on and returns 0, which callers
    // can test for.
    driver->ok({{"op", "send"}, {"to", alice}, {"files", {file.string()}}, {"message", "hi"}});
    EXPECT_TRUE(wait_until([&] { return hub->acceptable_count() == 1; }))
        << "nothing arrived to accept";
    for (const vorn::TransactionModel& model : hub->transactions())
      if (model.acceptable()) return model.id();
    return 0;
  }

  // Bob's id of the transaction he was offered.
  int offered_to_bob() {
    // Bob's side numbers transactions on its own, so the hub's id is of no use here. The request
    // leaves the id null and takes it from the reply.
    nlohmann::json reply =
        driver->ok({{"op", "wait"}, {"id", nullptr}, {"state", "waiting_acceptance"}});
    return reply["transaction"]["id"].get<int>();
  }

  // No status is announced twice in a row: a status signal only on a new
  // status.
  void expect_each_status_new() {
    // Compares each entry with the one before: accepted, finished passes, while accepted,
    // accepted, finished fails at index 1. A list with fewer than two entries passes.
    for (std::size_t i = 1; i < statuses.size(); ++i)
      EXPECT_NE(statuses[i - 1], statuses[i]) << "status " << statuses[i] << " announced twice";
  }

  std::vector<std::uint32_t> added;
  std::vector<int> statuses, acceptable, running;
};

TEST_F(HubTransfers, AReceivedTransferIsAcceptedAndArrives) {
  bfs::path file = make_file("letter.txt", 100000);
  std::uint32_t id = receive(file);
  ASSERT_NE(0u, id);
  EXPECT_EQ(std::vector<std::uint32_t>{id}, added);
  // The hub updates this same model as reports come in, so the reference shows the current status
  // through the rest of the test.
  vorn::TransactionModel& model = *hub->find_transaction(id);
  EXPECT_TRUE(model.is_recipient());
  EXPECT_FALSE(model.is_sender());
  EXPECT_FALSE(model.running());
  EXPECT_EQ(QStringLiteral("Bob"), model.peer()->fullname());
  ASSERT_EQ(1, model.files().size());
  EXPECT_EQ(QStringLiteral("letter.txt"), model.files().front());
  EXPECT_EQ(std::vector<int>{1}, acceptable);
  EXPECT_EQ(0, hub->running_count());

  // Drops what came with the offer, so that the first status is the one set by accepting. `added`
  // and `acceptable` are kept, as they are checked over the whole life of the transfer.
  statuses.clear();
  running.clear();
  hub->accept_transaction(id);
  // No events have run since the call, so this is the hub's own guess, and both counters must
  // already agree with it.
  EXPECT_EQ(status::accepted, model.status()) << "shown before the engine answers";
  EXPECT_EQ(0, hub->acceptable_count());
  EXPECT_EQ(1, hub->running_count());
  ASSERT_TRUE(wait_until([&] { return model.status() == status::finished; }))
      << "status " << model.status();
  EXPECT_EQ(read(file), read(downloads / "letter.txt"));
  EXPECT_EQ(std::vector<std::uint32_t>{id}, added) << "added once";
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(status::accepted, statuses.front());
  EXPECT_EQ(status::finished, statuses.back());
  // An engine report made before the acceptance could still say that the transfer waits; it must
  // not undo what the user sees.
  for (int seen : statuses) EXPECT_NE(status::waiting_acceptance, seen) << "never back";
  expect_each_status_new();
  // The full history of each counter: one offer came and went, and one transfer ran and ended. A
  // signal without a change of count would add an entry and fail.
  EXPECT_EQ((std::vector<int>{1, 0}), acceptable);
  EXPECT_EQ((std::vector<int>{1, 0}), running);
  EXPECT_TRUE(model.is_final());
}

// The sent name has a right-to-left override (the three escaped bytes) and a colon, and each
// becomes a dash: "report-fdp-1.exe". The literal is split after the last escape because "f" and
// "d" are hex digits and would be read as part of it.
TEST_F(HubTransfers, AReceivedFileIsShownUnderTheNameItLandsUnder) {
  // Shown as sent, the override would turn its end around: "reportexe.1:pdf".
  const bfs::path file = make_file(
      "report\xe2\x80\xae"
      "fdp:1.exe",
      10);
  const std::uint32_t id = receive(file);
  ASSERT_NE(0u, id);
  vorn::TransactionModel& model = *hub->find_transaction(id);
  ASSERT_EQ(1, model.files().size());
  EXPECT_EQ(QStringLiteral("report-fdp-1.exe"), model.files().front());
  hub->accept_transaction(id);
  ASSERT_TRUE(wait_until([&] { return model.status() == status::finished; }))
      << "status " << model.status();
  // Lists the whole download directory, so the check fails if the file lands under another name or
  // if anything lies beside it.
  std::vector<std::string> landed;
  for (const bfs::directory_entry& entry : bfs::directory_iterator(downloads))
    landed.push_back(entry.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{model.files().front().toStdString()}, landed);
  EXPECT_EQ(read(file), read(downloads / landed.front()));
}

// The engine wakes the hub when reports wait: with its one-second tick
// stopped, and nobody else polling, an arriving transfer still shows.
TEST_F(HubTransfers, ReportsReachTheHubWithoutItsTick) {
  // Direct children only: these are the hub's own timers, and timers deeper in its object tree
  // keep running.
  for (QTimer* timer : hub->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
    timer->stop();
  bfs::path file = make_file("note.txt", 1000);
  driver->ok({{"op", "send"}, {"to", alice}, {"files", {file.string()}}, {"message", "hi"}});
  // The loop does nothing but deliver events, so an offer can show up only if something wakes the
  // hub. The deadline turns a wake that never comes into a failure, not a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (hub->acceptable_count() == 0 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(1, hub->acceptable_count()) << "the offer never reached the hub";
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(QStringLiteral("note.txt"), hub->find_transaction(added.front())->files().front());
}

TEST_F(HubTransfers, ASentTransferRunsWhenTheRecipientAccepts) {
  bfs::path file = make_file("report.pdf", 200000);
  // Sent through the engine and not through a call on the hub, so the hub learns of the transfer
  // from the engine's report, and the test waits for it to be listed.
  std::uint32_t id = engine::api::send_files_to_people(hub->engine(), bob, {file.string()}, "");
  ASSERT_NE(0u, id);
  ASSERT_TRUE(wait_until([&] { return hub->find_transaction(id) != nullptr; }));
  vorn::TransactionModel& model = *hub->find_transaction(id);
  EXPECT_TRUE(model.is_sender());
  EXPECT_TRUE(model.sent_from_this_device());
  EXPECT_FALSE(model.acceptable());
  // Shown at once; the recipient is named once the service answered.
  EXPECT_TRUE(wait_until([&] { return model.peer()->fullname() == QStringLiteral("Bob"); }))
      << model.peer()->fullname().toStdString();

  int theirs = offered_to_bob();
  driver->ok({{"op", "accept"}, {"id", theirs}});
  ASSERT_TRUE(wait_until([&] { return model.status() == status::finished; }))
      << "status " << model.status();
  EXPECT_EQ(read(file), read(driver->downloads / "report.pdf"));
  EXPECT_EQ(std::vector<std::uint32_t>{id}, added);
  expect_each_status_new();
  // The list stays wholly empty: a transfer sent from here must not touch the count of offers,
  // even for a moment.
  EXPECT_TRUE(acceptable.empty()) << "nothing to accept on the sending side";
  ASSERT_FALSE(running.empty());
  EXPECT_EQ(0, running.back());
}

TEST_F(HubTransfers, RejectAndCancelShowAtOnceAndTheEngineAgrees) {
  std::uint32_t offered = receive(make_file("a.txt", 10));
  hub->reject_transaction(offered);
  // Checked right after the call, before any events run: the hub shows the rejection at once, and
  // Bob's side is asked afterwards to prove that it really went out.
  EXPECT_EQ(status::rejected, status_of(offered));
  EXPECT_EQ(0, hub->acceptable_count());
  nlohmann::json bobs = driver->ok({{"op", "wait"}, {"id", 1}, {"state", "rejected"}});
  EXPECT_EQ("rejected", bobs["transaction"]["state"]);

  bfs::path file = make_file("b.txt", 10);
  std::uint32_t sent = engine::api::send_files_to_people(hub->engine(), bob, {file.string()}, "");
  ASSERT_TRUE(wait_until([&] { return hub->find_transaction(sent) != nullptr; }));
  // Waits until the offer has reached Bob, so the cancellation concerns a transfer he already
  // knows and can be seen to change on his side.
  int theirs = offered_to_bob();
  hub->cancel_transaction(sent);
  EXPECT_EQ(status::canceled, status_of(sent));
  driver->ok({{"op", "wait"}, {"id", theirs}, {"state", "canceled"}});
  // The engine's later reports keep the status: nothing moves back.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  wait_until([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(status::rejected, status_of(offered));
  EXPECT_EQ(status::canceled, status_of(sent));
  expect_each_status_new();
  EXPECT_EQ(0, hub->running_count());
}

TEST_F(HubTransfers, PauseAndResume) {
  // 64 << 20 is 67108864 bytes, large enough for the pause to be taken before the transfer is
  // done.
  bfs::path file = make_file("big.bin", 64 << 20);
  std::uint32_t id = receive(file);
  vorn::TransactionModel& model = *hub->find_transaction(id);
  hub->accept_transaction(id);
  hub->toggle_pause(id);
  EXPECT_TRUE(model.paused()) << "the engine's answer";
  // The engine shows the pause once the service has taken it.
  ASSERT_TRUE(wait_until([&] {
    // Both the hub's model and the engine have to say paused; the hub's alone could be no more
    // than its own guess.
    return model.status() == status::paused &&
           engine::api::transaction_is_paused(hub->engine(), id);
  })) << "status "
      << model.status();
  // Pausing must not lower the count, or the hub would look idle with a transfer half done.
  EXPECT_EQ(1, hub->running_count()) << "a paused transfer is under way";
  hub->toggle_pause(id);
  EXPECT_FALSE(model.paused());
  ASSERT_TRUE(wait_until([&] { return model.status() == status::finished; }))
      << "status " << model.status();
  // Compares sizes, not contents, for this large file.
  EXPECT_EQ(bfs::file_size(file), bfs::file_size(downloads / "big.bin"));
  expect_each_status_new();
  EXPECT_EQ(0, running.back());

  // Unknown ids change nothing and throw nothing.
  hub->toggle_pause(9999);
  hub->accept_transaction(9999);
  EXPECT_EQ(nullptr, hub->find_transaction(9999));
}

TEST_F(HubTransfers, AcceptingWithoutADownloadDirectorySaysSo) {
  std::uint32_t id = receive(make_file("c.txt", 10));
  int missing = 0;
  QObject::connect(hub.get(), &vorn::State::download_directory_missing, [&] { ++missing; });
  // The directory goes after the offer came, so it is the acceptance itself that has to notice.
  bfs::remove_all(downloads);
  hub->accept_transaction(id);
  EXPECT_EQ(1, missing);
  EXPECT_EQ(status::waiting_acceptance, status_of(id)) << "nothing sent to the engine";
  bfs::create_directories(downloads);
  // The refused attempt left the transfer waiting, so the same id can be accepted again as soon as
  // the directory is back.
  hub->accept_transaction(id);
  EXPECT_EQ(status::accepted, status_of(id));
  EXPECT_TRUE(wait_until([&] { return status_of(id) == status::finished; }));
}

}  // namespace
