#pragma once
// Owners of libarchive objects: each is freed when its owner ends, also on
// an exception; close() finishes a write or read and reports its failure;
// check() turns a failed libarchive call into vimo::Error.

#include <archive.h>
#include <archive_entry.h>

namespace vimo {
namespace archive {

/// Throws vimo::Error with the archive's error text when status is not
/// expected.
void check(struct ::archive* a, int status, int expected);
namespace detail {

void release_write(struct ::archive* a, bool checked);
void release_read(struct ::archive* a, bool checked);

}  // namespace detail

template <bool writing>
class Handle {
 public:
  explicit Handle(struct ::archive* a) : a_(a) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (a_) writing ? detail::release_write(a_, false) : detail::release_read(a_, false);
  }
  struct ::archive* get() const {
    return a_;
  }
  /// Closes and frees, throwing vimo::Error when either fails: for a writer
  /// this is where the archive's last blocks are written.
  void close() {
    auto a = a_;
    a_ = nullptr;
    writing ? detail::release_write(a, true) : detail::release_read(a, true);
  }

 private:
  struct ::archive* a_;
};

struct Write : Handle<true> {
  Write();
};
struct WriteDisk : Handle<true> {
  WriteDisk();
};
struct Read : Handle<false> {
  Read();
};
struct ReadDisk : Handle<false> {
  ReadDisk();
};

class Entry {
 public:
  Entry();
  ~Entry() { archive_entry_free(e_); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  struct archive_entry* get() const {
    return e_;
  }

 private:
  struct archive_entry* e_;
};

}  // namespace archive
}  // namespace vimo
