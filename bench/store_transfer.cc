// The storage transfers of the transfer machines as a command, for the
// side-by-side benchmark (bench/store_side_by_side.sh):
//
//   store_transfer upload PORT BUCKET KEY_PREFIX FILE WORKERS
//   store_transfer download URL FOLDER
//
// Each prints one line "<seconds> <bytes>" of the transfer alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem.hpp>

#include "engine/machine/store/cloud_download.hh"
#include "engine/machine/store/store_access.hh"
#include "engine/machine/store/upload.hh"
#include "engine/machine/store/upload_multipart.hh"
#include "http/objectstore/credentials.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"

namespace {

// Returns once scheduler.run() does, so body may use the caller's locals by reference. An
// exception is held in error inside the thread's function and rethrown here after the run, which
// brings it to the catch in main.
void in_coroutine(const std::function<void()>& body) {
  sched::Scheduler scheduler;
  std::exception_ptr error;
  sched::Thread main(scheduler, "bench", [&] {
    try {
      body();
    } catch (...) {
      error = std::current_exception();
    }
  });
  scheduler.run();
  if (error) std::rethrow_exception(error);
}

}  // namespace

int main(int argc, char** argv) {
  namespace bfs = boost::filesystem;
  using clock = std::chrono::steady_clock;
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program name and the mode too, so the five upload operands make 7.
    if (mode == "upload" && argc == 7) {
      const std::string port = argv[2], bucket = argv[3], prefix = argv[4], file = argv[5];
      const int workers = std::atoi(argv[6]);
      in_coroutine([&] {
        // The client gets its location through this callback. Each call builds a new one whose
        // hour of validity runs from that call, not from the start of the program; the flag makes
        // no difference.
        engine::machine::StoreClient client([&](bool) {
          auto l = std::make_unique<server::RequestLocation>();
          l->url = "http://127.0.0.1:" + port + "/" + bucket + "/" + prefix;
          l->authorization = "S3RVER:S3RVER";
          l->token = "bench";
          l->method = "us-east-1";
          l->valid_from = objectstore::utc_now();
          l->valid_until = l->valid_from + boost::posix_time::hours(1);
          return std::unique_ptr<server::TransferLocation>(std::move(l));
        });
        // The part size as the link machine takes it from the environment.
        const auto settings = engine::machine::UploadSettings::from_environment();
        engine::machine::MultipartUpload upload(
            client, file, boost::none, [](const boost::optional<std::string>&) {},
            settings.part_size, workers);
        const auto start = clock::now();
        // Starting from start keeps both figures below defined when no part is reported: the first
        // is then 0.000 and the second the whole run.
        auto last_part = start;
        // Set before run() so that the first part is not missed. Each report overwrites the time,
        // which leaves that of the last one.
        upload.on_part = [&](std::int32_t) { last_part = clock::now(); };
        upload.run();
        const auto end = clock::now();
        // The file size is read after end was taken, so it does not count in the time.
        std::printf("%.3f %llu\n", std::chrono::duration<double>(end - start).count(),
                    static_cast<unsigned long long>(bfs::file_size(file)));
        // Goes to stderr to keep stdout at one line. With the last part at 4.2 s and the end at
        // 4.5 s it shows 4.200 and 0.300.
        std::fprintf(stderr, "parts of %llu bytes stored after %.3f s, completed %.3f s later\n",
                     static_cast<unsigned long long>(upload.part_size()),
                     std::chrono::duration<double>(last_part - start).count(),
                     std::chrono::duration<double>(end - last_part).count());
      });
      return 0;
    }
    if (mode == "download" && argc == 4) {
      const std::string url = argv[2];
      const bfs::path folder = argv[3];
      in_coroutine([&] {
        engine::machine::CloudDownload download(url, folder, boost::none,
                                                folder / ".download-record.json");
        // Done before the clock starts, so that only run() is measured.
        download.prepare();
        const auto start = clock::now();
        download.run();
        std::printf("%.3f %llu\n", std::chrono::duration<double>(clock::now() - start).count(),
                    static_cast<unsigned long long>(bfs::file_size(download.destination())));
      });
      return 0;
    }
    // Reached on an unknown mode or a wrong number of operands; status 2 tells this from a failed
    // transfer, which gives 1.
    std::fprintf(stderr,
                 "usage: store_transfer upload PORT BUCKET KEY_PREFIX FILE WORKERS\n"
                 "       store_transfer download URL FOLDER\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store_transfer: %s\n", e.what());
    return 1;
  }
}
