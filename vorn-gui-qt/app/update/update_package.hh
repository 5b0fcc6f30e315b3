#pragma once
// The downloaded update package: its file, its checks and its start.
#include <QByteArray>
#include <QString>

#include "vimo/core/exception.hh"

namespace vorn {
namespace update {

/// UpdateError is an update step that failed; its text says which and why
/// for a person.
class UpdateError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// Why a package is refused.
enum class Refusal {
  none,
  /// Its SHA-256 digest is not the manifest's.
  digest,
  /// Its detached signature does not verify under the built-in key.
  signature,
  /// It cannot be read whole.
  unreadable,
};

/// Descriptor owns one open file descriptor and closes it.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

/// Checks the whole content of `fd` (read from its start, in pieces, so a
/// package of any size needs little memory): its SHA-256 digest must be
/// `sha256_hex` and `signature` must be the update key's signature of it
/// (RSA, PKCS #1 v1.5, SHA-256: what `openssl dgst -sha256 -sign` makes).
/// `detail` receives the reason of a refusal.
Refusal verify(int fd, const QString& sha256_hex, const QByteArray& signature,
               QString* detail = nullptr);

/// The built-in update key's PEM text (made for this build tree unless the
/// build names one).
const char* built_in_key();

/// Opens the regular file at `path` for reading, not through a symbolic
/// link, and checks that it is the user's and nobody else may write it.
/// Raises UpdateError otherwise.
Descriptor open_package(const QString& path);

/// An unchangeable copy of `fd`'s content in memory (a sealed memory
/// file): what is checked and then started is the same bytes, whatever
/// happens to the file meanwhile. Raises UpdateError.
Descriptor sealed_copy(int fd);

/// Starts the program that `fd` holds (fexecve, no shell) with the
/// arguments `name` and `argument`, as a process of its own that outlives
/// the client, with nothing of the client's open files but the standard
/// three (and the program's own, as descriptor 3, which a script's
/// interpreter reads). Returns once the program runs; raises UpdateError with the
/// system's reason when it could not be started.
void start_program(int fd, const QByteArray& name, const QByteArray& argument);

}  // namespace update
}  // namespace vorn
