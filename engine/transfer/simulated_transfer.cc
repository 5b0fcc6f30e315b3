/*
 * Plays a peer transfer on the local machine: fixed sleeps take the place of preparing and
 * connecting, a counter climbs in timed steps, and then one path is copied on the background pool.
 * The progress fraction ties these together, since transfer() raises it and done() compares it
 * with one, so it is full before the copy has run. An interruption leaves as net::Error, a failed
 * copy as vimo::Error.
 */
#include "engine/transfer/simulated_transfer.hh"

#include <boost/filesystem/operations.hpp>

#include "sched/core/background.hh"
#include "sched/core/wait.hh"
#include "sched/net/errors.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.SimulatedTransfer");

namespace engine {
namespace transfer {

namespace {
constexpr auto step = std::chrono::milliseconds(100);
constexpr const char* interrupted = "the simulated transfer stopped";
constexpr const char* copy_failed = "the simulated transfer cannot deliver its file";
}  // namespace

SimulatedTransfer::SimulatedTransfer(net::PeerTransferOwner& owner, std::string source,
                                     std::string destination, sched::Duration duration)
    : PeerTransfer(owner),
      duration_(duration),
      running_("running"),
      source_(std::move(source)),
      destination_(std::move(destination)) {
  VIMO_LOG(2, "%s: simulating %s into %s", *this, source_, destination_);
  // Opened once and not closed again in this class, so the wait inside the progress loop passes.
  running_.open();
}

void SimulatedTransfer::set_up() { sched::sleep(std::chrono::milliseconds(500)); }

void SimulatedTransfer::connect() { sched::sleep(std::chrono::seconds(1)); }

void SimulatedTransfer::transfer() {
  VIMO_LOG(2, "%s: transfer starts", *this);
  const auto ms = [](sched::Duration d) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  // No time to spread the progress over: the file is delivered at once.
  if (duration_ <= sched::Duration::zero()) progress_ = 1.0f;
  while (progress_ < 1.0f) {
    sched::wait(running_);
    // The flag is cleared before the throw, and the progress is kept, so a later call carries on
    // from where this one stopped.
    if (interrupted_) {
      interrupted_ = false;
      throw net::Error(interrupted);
    }
    // A duration of 1000 ms adds 0.1 per step; one of 50 ms adds 2.0 in a single step, which the
    // clamp after the loop brings back to 1.
    progress_ = static_cast<float>(progress_ + ms(step) / ms(duration_));
    sched::sleep(step);
  }
  if (progress_ > 1.0f) progress_ = 1.0f;
  namespace fs = boost::filesystem;
  // Only the last component of the source is kept: /a/b.txt into /out becomes /out/b.txt.
  const fs::path from(source_), to = fs::path(destination_) / fs::path(source_).filename();
  try {
    // A folder arrives whole, with what is below it; links stay links.
    sched::background([=] {
      fs::copy(from, to,
               fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                   fs::copy_options::overwrite_existing);
    });
  } catch (const fs::filesystem_error& e) {
    VIMO_WARNING("%s: %s", *this, e.what());
    throw vimo::Error(copy_failed);
  }
}

}  // namespace transfer
}  // namespace engine
