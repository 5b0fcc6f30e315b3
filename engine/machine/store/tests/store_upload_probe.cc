// Uploads one file in parts to the loopback object store, keeping the
// upload session in a file, as a process that a test can kill.
//
//   store_upload_probe PORT PREFIX FILE SESSION_FILE [stop-after-a-part]
//
// Prints "listed N" when the upload starts, "part N" for every stored
// part and "done" at the end; with the last argument it stops (waiting to
// be killed) once it has printed its first part.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "engine/machine/store/upload_multipart.hh"
#include "store_server.hh"
#include "vimo/fs/atomic_file.hh"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const int port = std::atoi(argv[1]);
  const std::string prefix = argv[2], file = argv[3], session_file = argv[4];
  const bool stop = argc > 5;
  boost::optional<std::string> session;
  {
    vimo::fs::AtomicFile kept(session_file);
    if (kept.exists()) {
      kept.read().run([&](auto& handle) {
        std::ostringstream all;
        all << handle.stream().rdbuf();
        if (!all.str().empty()) session = all.str();
      });
    }
  }
  try {
    objectstore::testing::run_coroutine([&] {
      objectstore::testing::LocalClient client(port,
                                               objectstore::testing::local_credentials(prefix));
      engine::machine::MultipartUpload upload(
          client, file, session,
          [&](const boost::optional<std::string>& s) {
            vimo::fs::AtomicFile kept(session_file);
            kept.write().run([&](auto& handle) { handle.stream() << (s ? *s : std::string()); });
          },
          0, 1);
      upload.on_part = [&](std::int32_t index) {
        std::printf("part %d\n", index);
        std::fflush(stdout);
        if (stop) ::pause();
      };
      upload.run();
      std::printf("listed %zu\ndone\n", upload.parts_listed());
    });
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
