/*
 * Creates and releases the libarchive objects behind the owner types, turning a null object into
 * std::bad_alloc and an unexpected status into vimo::Error. Writers and readers share one release
 * routine and differ only in the libarchive functions passed to it.
 */
#include "vimo/archive/handles.hh"

#include <new>

#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.archive.Handle");

namespace vimo {
namespace archive {

namespace {
template <typename T>
T* made(T* p) {
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

// The match is exact: with ARCHIVE_OK expected, ARCHIVE_WARN throws as well.
void check(struct ::archive* a, int status, int expected) {
  VIMO_ASSERT(a != nullptr);
  if (status == expected) return;
  const char* text = archive_error_string(a);
  throw Error(
      format_string("archive error: %s (%s)", text ? text : "no error text", archive_errno(a)));
}

namespace detail {

namespace {
// Closes, then frees even when the close failed; reports the close's
// failure only when asked, since a writer's last blocks go out there.
void release(struct ::archive* a, bool checked, int (*close)(struct ::archive*),
             int (*free)(struct ::archive*)) {
  VIMO_LOG(3, "release archive %s", static_cast<const void*>(a));
  const int closed = close(a);
  // Unchecked, as from Handle's destructor, a failed close is dropped, because throwing there
  // would end the program.
  if (checked && closed != ARCHIVE_OK) {
    try {
      // The error text belongs to the archive, so check must build its exception before the free.
      check(a, closed, ARCHIVE_OK);
    } catch (...) {
      free(a);
      throw;
    }
  }
  free(a);
}
}  // namespace

void release_write(struct ::archive* a, bool checked) {
  release(a, checked, archive_write_close, archive_write_free);
}

void release_read(struct ::archive* a, bool checked) {
  release(a, checked, archive_read_close, archive_read_free);
}

}  // namespace detail

Write::Write() : Handle(made(archive_write_new())) {}

WriteDisk::WriteDisk() : Handle(made(archive_write_disk_new())) {}

Read::Read() : Handle(made(archive_read_new())) {}

ReadDisk::ReadDisk() : Handle(made(archive_read_disk_new())) {}

Entry::Entry() : e_(made(archive_entry_new())) {}

}  // namespace archive
}  // namespace vimo
