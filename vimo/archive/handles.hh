#pragma once
// Owners of libarchive objects: each is freed when its owner ends, also on
// an exception; close() finishes a write or read and reports its failure.
#include <archive.h>
#include <archive_entry.h>

namespace vimo {
namespace archive {
namespace detail {

void release_write(struct ::archive* a, bool checked);
void release_read(struct ::archive* a, bool checked);

} // namespace detail

template <bool writing>
class Handle
{
public:
  explicit Handle(struct ::archive* a)
    : _a(a)
  {
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle()
  {
    if (this->_a)
      writing ? detail::release_write(this->_a, false)
              : detail::release_read(this->_a, false);
  }
  struct ::archive* get() const { return this->_a; }
  /// Closes and frees, throwing vimo::Error when either fails: for a writer
  /// this is where the archive's last blocks are written.
  void close()
  {
    auto a = this->_a;
    this->_a = nullptr;
    writing ? detail::release_write(a, true) : detail::release_read(a, true);
  }

private:
  struct ::archive* _a;
};

struct Write : Handle<true>
{
  Write();
};
struct WriteDisk : Handle<true>
{
  WriteDisk();
};
struct Read : Handle<false>
{
  Read();
};
struct ReadDisk : Handle<false>
{
  ReadDisk();
};

class Entry
{
public:
  Entry();
  ~Entry() { archive_entry_free(this->_e); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  struct archive_entry* get() const { return this->_e; }

private:
  struct archive_entry* _e;
};

} // namespace archive
} // namespace vimo
