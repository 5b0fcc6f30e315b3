#include "vimo/archive/handles.hh"

#include <new>

#include "vimo/archive/archive.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vimo.archive.Handle");

namespace vimo {
namespace archive {

namespace {
template <typename T>
T* made(T* p)
{
  if (!p)
    throw std::bad_alloc();
  return p;
}
} // namespace

namespace detail {

void release_write(struct ::archive* a, bool checked)
{
  VIMO_LOG(3, "release write archive %s", static_cast<const void*>(a));
  int const closed = archive_write_close(a);
  if (checked && closed != ARCHIVE_OK)
  {
    try
    {
      check(a, closed, ARCHIVE_OK);
    }
    catch (...)
    {
      archive_write_free(a);
      throw;
    }
  }
  archive_write_free(a);
}

void release_read(struct ::archive* a, bool checked)
{
  VIMO_LOG(3, "release read archive %s", static_cast<const void*>(a));
  int const closed = archive_read_close(a);
  if (checked && closed != ARCHIVE_OK)
  {
    try
    {
      check(a, closed, ARCHIVE_OK);
    }
    catch (...)
    {
      archive_read_free(a);
      throw;
    }
  }
  archive_read_free(a);
}

} // namespace detail

Write::Write()
  : Handle(made(archive_write_new()))
{
}

WriteDisk::WriteDisk()
  : Handle(made(archive_write_disk_new()))
{
}

Read::Read()
  : Handle(made(archive_read_new()))
{
}

ReadDisk::ReadDisk()
  : Handle(made(archive_read_disk_new()))
{
}

Entry::Entry()
  : _e(made(archive_entry_new()))
{
}

} // namespace archive
} // namespace vimo
