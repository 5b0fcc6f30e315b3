// Problem reports collected on the background pool.
#include "engine/reports/problem_report.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include <boost/filesystem.hpp>

#include "sched/tests/helpers.hh"
#include "vimo/core/environment.hh"

namespace {

namespace bfs = boost::filesystem;

bool holds_report_folder(const bfs::path& folder) {
  for (const bfs::directory_entry& entry : bfs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("tolvane-report-", 0) == 0) return true;
  return false;
}

// A report whose coroutine is terminated while the collection runs: the
// collection goes on with its own copy of the request and result (the
// coroutine's stack is unmapped by then, so a job that used it would fault)
// and removes its folder at the end.
TEST(ProblemReport, ACollectionOutlivesACoroutineTerminatedMidJob) {
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("report-job-%%%%%%%%");
  bfs::create_directories(base / "tmp");
  {
    // Large enough that packing it takes a while.
    std::ofstream out((base / "big.bin").string(), std::ios::binary);
    std::mt19937 random(7);
    std::string chunk(1 << 20, '\0');
    for (int i = 0; i < 48; ++i) {
      for (auto& c : chunk) c = static_cast<char>(random());
      out << chunk;
    }
  }
  const std::string kept_tmpdir = vimo::os::getenv("TMPDIR", "");
  vimo::os::setenv("TMPDIR", (base / "tmp").string(), true);
  vimo::os::setenv("TOLVANE_REPORT_HOST", "127.0.0.1", true);
  vimo::os::setenv("TOLVANE_REPORT_PORT", "1", true);
  sched::testing::run_coroutine([&] {
    sched::testing::terminate_while_waiting([&] {
      engine::report::Request request;
      request.first_text = "ada";
      request.files = {(base / "big.bin").string()};
      request.include_log = false;
      engine::report::send(request);
    });
    // The job makes its folder as it begins and removes it at its end.
    bool began = false;
    for (int i = 0; i < 1000 && !(began = holds_report_folder(base / "tmp")); ++i)
      sched::sleep(sched::duration_milliseconds(2));
    EXPECT_TRUE(began);
    for (int i = 0; i < 6000 && holds_report_folder(base / "tmp"); ++i)
      sched::sleep(sched::duration_milliseconds(10));
    EXPECT_FALSE(holds_report_folder(base / "tmp"));
  });
  vimo::os::unsetenv("TOLVANE_REPORT_HOST");
  vimo::os::unsetenv("TOLVANE_REPORT_PORT");
  if (kept_tmpdir.empty())
    vimo::os::unsetenv("TMPDIR");
  else
    vimo::os::setenv("TMPDIR", kept_tmpdir, true);
  bfs::remove_all(base);
}

}  // namespace
