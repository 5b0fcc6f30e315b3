#pragma once
// A fresh directory for one test, removed with everything in it.

#include <fstream>
#include <string>

#include <boost/filesystem.hpp>

class TemporaryDirectory {
 public:
  TemporaryDirectory()
      : path(boost::filesystem::temp_directory_path() /
             boost::filesystem::unique_path("vimo-test-%%%%-%%%%-%%%%")) {
    boost::filesystem::create_directories(path);
  }
  ~TemporaryDirectory() {
    boost::system::error_code ignored;
    // Make everything removable first: tests leave read-only entries.
    for (boost::filesystem::recursive_directory_iterator it(path, ignored), end; it != end;
         it.increment(ignored))
      if (!boost::filesystem::is_symlink(it->symlink_status()))
        boost::filesystem::permissions(
            it->path(), boost::filesystem::add_perms | boost::filesystem::owner_all, ignored);
    boost::filesystem::remove_all(path, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  boost::filesystem::path operator/(const std::string& name) const { return path / name; }

  const boost::filesystem::path path;
};

inline void write_file(const boost::filesystem::path& path, const std::string& content) {
  boost::filesystem::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary) << content;
}

inline std::string read_file(const boost::filesystem::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
