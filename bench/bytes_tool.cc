// Command-line face of the byte tools, so that the side-by-side script can
// time them like the system's tools:
//   bytes_tool encode IN OUT | decode IN OUT | targz OUT ITEM...
#include <iostream>

#include <boost/filesystem/operations.hpp>

#include "vimo/archive/archive.hh"
#include "vimo/bytes/base64.hh"
#include "vimo/fs/file.hh"

namespace {

vimo::Buffer slurp(const char* path) {
  return vimo::fs::read(path, 0, boost::filesystem::file_size(path));
}

void spit(const char* path, const vimo::Buffer& data) {
  boost::filesystem::remove(path);
  vimo::fs::File(path, vimo::fs::File::Mode::write).write(data);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "encode" && argc == 4)
      spit(argv[3], vimo::base64::encode(slurp(argv[2])));
    else if (mode == "decode" && argc == 4)
      spit(argv[3], vimo::base64::decode(slurp(argv[2])));
    else if (mode == "targz" && argc >= 4)
      vimo::archive::archive(vimo::archive::Format::tar_gzip, {argv + 3, argv + argc}, argv[2], {},
                             {}, false);
    else {
      std::cerr << "usage: bytes_tool encode|decode IN OUT | targz OUT ITEM...\n";
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "bytes_tool: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
