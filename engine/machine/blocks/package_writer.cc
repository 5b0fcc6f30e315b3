/*
 * Writes a package of files as an archive in a background job. The archive grows under a partial
 * name beside the target and is renamed once complete, so a failed write leaves no half-made
 * package under the final name. The shared future running_ stands for the latest write: the next
 * write and the destructor wait on it.
 */
#include "engine/machine/blocks/package_writer.hh"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/lexical_cast.hpp>

#include "sched/core/background.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.PackageWriter");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
constexpr const char* first_copy = " (2)";
constexpr const char* partial_suffix = ".partial";
}  // namespace

// Counts up a number in closing brackets, or adds one: "a (2).txt" gives "a (3).txt", "a.txt"
// gives "a (2).txt", and "a (x).txt" gives "a (x) (2).txt" through the failed cast. The largest
// 32-bit number also takes the added " (2)", since one more would overflow.
bfs::path unique_archive_name(const bfs::path& path) {
  const std::string s = path.string();
  const auto open = s.rfind('('), close = s.rfind(')');
  if (open != std::string::npos && close != std::string::npos && open < close &&
      (close + 1 == s.size() || s[close + 1] == '.')) {
    try {
      const auto n = boost::lexical_cast<std::int32_t>(s.substr(open + 1, close - open - 1));
      if (n < std::numeric_limits<std::int32_t>::max())
        return bfs::path(s.substr(0, open + 1) + std::to_string(n + 1) + s.substr(close));
    } catch (const boost::bad_lexical_cast&) {
    }
  }
  return path.parent_path() / (path.stem().string() + first_copy + path.extension().string());
}

PackageWriter::~PackageWriter() {
  // Uses wait() and not get(), which would rethrow a failed write's error out of the destructor.
  if (running_.valid()) running_.wait();
}

void PackageWriter::write(const std::vector<bfs::path>& items, const bfs::path& target,
                          bool stored) {
  write(items, target, stored ? vimo::archive::Format::zip_stored : vimo::archive::Format::zip);
}

void PackageWriter::write(const std::vector<bfs::path>& items, const bfs::path& target,
                          vimo::archive::Format format) {
  if (running_.valid()) {
    VIMO_LOG(2, "waiting for the package writer still running");
    auto previous = running_;
    sched::background([previous] { previous.wait(); });
  }
  // Shared because the job's lambda captures by copy and a std::promise cannot be copied.
  auto done = std::make_shared<std::promise<void>>();
  running_ = done->get_future().share();
  const bfs::path partial = target.string() + partial_suffix;
  VIMO_LOG_SCOPE(2, "writing the package %s", target.string());
  sched::background([=] {
    try {
      boost::system::error_code ignored;
      // Clears what an interrupted write may have left; usually there is nothing, so the error is
      // ignored.
      bfs::remove(partial, ignored);
      vimo::archive::archive(format, items, partial, unique_archive_name, {}, false);
      bfs::rename(partial, target);
      done->set_value();
    } catch (...) {
      boost::system::error_code ignored;
      // Removed before the promise is set: a waiting write to the same target starts its own
      // partial file only afterwards, so this cleanup cannot delete it.
      bfs::remove(partial, ignored);
      done->set_exception(std::current_exception());
      throw;
    }
  });
}

}  // namespace machine
}  // namespace engine
