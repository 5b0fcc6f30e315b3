/*
 * Opens an update package, checks its digest and signature, copies it into a sealed memory file
 * and starts a program from a descriptor. The functions pass descriptors rather than paths, so
 * each works on the file already opened. A verdict from verify covers the bytes as they were read;
 * on a descriptor from sealed_copy they can no longer change afterwards. verify returns a Refusal
 * for a package that fails its checks, while failures of the system or the crypto library
 * elsewhere throw UpdateError.
 */
#include "vorn-gui-qt/app/update/update_package.hh"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QFile>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/update/update_key.hh"

VIMO_LOG_COMPONENT("vorn.update_package");

extern char** environ;

namespace vorn {
namespace update {

namespace {

// Pieces read at a time while checking or copying a package.
constexpr std::size_t piece_bytes = 1u << 16;

QString system_error(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

// These deleters let unique_ptr release the OpenSSL objects on every way out, exceptions included.
struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key load_key() {
  // The length -1 makes OpenSSL treat the key as a NUL-terminated string.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(built_in_key(), -1));
  if (!bio) throw UpdateError("the built-in update key cannot be read");
  Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw UpdateError("the built-in update key is not a public key");
  return key;
}

// pread until `size` bytes or the end; -1 on an error.
ssize_t read_at(int fd, unsigned char* data, std::size_t size, off_t offset) {
  // Only an interrupted call is repeated. A read may return less than asked, so callers advance by
  // the result and take 0 alone as the end. pread leaves the file position alone, so each pass
  // over a descriptor can begin at offset 0.
  for (;;) {
    const ssize_t n = ::pread(fd, data, size, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, since retrying it could loop forever. A short write goes on
    // with the rest: 40000 of 65536 bytes leaves 25536.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The child's side of start_program: only async-signal-safe calls.
[[noreturn]] void become(int program, int report, char* const* arguments) {
  // The lambda holds `report` by reference because the descriptor moves twice below. It saves
  // errno before write can change it, and _exit skips the exit handlers and stdio buffers
  // inherited from the parent.
  auto fail = [&report]() {
    const int number = errno;
    ssize_t ignored = ::write(report, &number, sizeof number);
    (void)ignored;
    ::_exit(127);
  };
  ::setsid();
  // The first child exits at once, so the parent's waitpid returns without waiting for the
  // program, and the program is not left as the parent's child to reap.
  const pid_t second = ::fork();
  if (second < 0) fail();
  if (second > 0) ::_exit(0);
  // Above the standard three and each other, then into place: 3 the
  // program, 4 the report pipe (closed by the exec when it works).
  const int high_program = ::fcntl(program, F_DUPFD, 10);
  // If the report pipe were 3, a direct dup2 of the program onto 3 would close it. Copies numbered
  // 10 or higher cannot be hit by the two dup2 calls.
  const int high_report = ::fcntl(report, F_DUPFD, 10);
  if (high_program < 0 || high_report < 0) fail();
  report = high_report;
  if (::dup2(high_program, 3) < 0 || ::dup2(high_report, 4) < 0) fail();
  report = 4;
  // dup2 clears close-on-exec, so it is set again. Otherwise the started program would hold the
  // pipe open and the parent's read would block.
  if (::fcntl(4, F_SETFD, FD_CLOEXEC) < 0) fail();
  ::close_range(5, ~0U, 0);
  // The signal mask survives an exec, so signals blocked in the parent would stay blocked in the
  // program.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction plain {};
  // An exec resets handlers by itself but keeps ignored signals ignored, hence the explicit
  // default for each. SIGKILL and SIGSTOP cannot be changed.
  plain.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number)
    if (number != SIGKILL && number != SIGSTOP) ::sigaction(number, &plain, nullptr);
  ::fexecve(3, arguments, environ);
  // fexecve returns only when it failed, and errno still tells why.
  fail();
  ::_exit(127);
}

}  // namespace

Descriptor::~Descriptor() { reset(); }

// The source is left at -1, so exactly one of the two closes the descriptor.
Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test, a self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Descriptor::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

const char* built_in_key() { return built_in_update_key; }

// One pass feeds each piece to both the digest and the signature check. The digest is compared
// first, so a package wrong in both respects reports Refusal::digest. `detail` may be null and is
// left untouched on success.
Refusal verify(int fd, const QString& sha256_hex, const QByteArray& signature, QString* detail) {
  auto refuse = [detail](Refusal refusal, const QString& text) {
    VIMO_WARNING("package refused: %s", text.toStdString());
    if (detail != nullptr) *detail = text;
    return refusal;
  };
  Key key = load_key();
  MdContext digest(EVP_MD_CTX_new());
  MdContext verifier(EVP_MD_CTX_new());
  if (!digest || !verifier || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestVerifyInit(verifier.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    throw UpdateError("the package check cannot start");
  std::vector<unsigned char> piece(piece_bytes);
  off_t offset = 0;
  for (;;) {
    const ssize_t n = read_at(fd, piece.data(), piece.size(), offset);
    if (n < 0) return refuse(Refusal::unreadable, system_error(errno));
    if (n == 0) break;
    if (EVP_DigestUpdate(digest.get(), piece.data(), static_cast<std::size_t>(n)) != 1 ||
        EVP_DigestVerifyUpdate(verifier.get(), piece.data(), static_cast<std::size_t>(n)) != 1)
      throw UpdateError("the package check failed");
    offset += n;
  }
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest.get(), value, &length) != 1)
    throw UpdateError("the package digest failed");
  const QByteArray hex =
      QByteArray(reinterpret_cast<const char*>(value), static_cast<int>(length)).toHex();
  if (QString::fromLatin1(hex) != sha256_hex.toLower())
    return refuse(Refusal::digest, QStringLiteral("its SHA-256 digest is not the manifest's"));
  const int verified = EVP_DigestVerifyFinal(
      verifier.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
      static_cast<std::size_t>(signature.size()));
  // OpenSSL returns 0 for a mismatch and may return a negative number for other errors, so
  // anything but 1 is a refusal.
  if (verified != 1)
    return refuse(Refusal::signature, QStringLiteral("its signature does not verify"));
  VIMO_LOG(2, "package of %s bytes verified", static_cast<long long>(offset));
  return Refusal::none;
}

Descriptor open_package(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
  Descriptor fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid())
    throw UpdateError(
        QStringLiteral("%1 cannot be opened: %2").arg(path, system_error(errno)).toStdString());
  struct stat status;
  // The checks query the open descriptor, not the path, and so concern the very file that will be
  // read. Mode 0644 passes; 0664 has the group's write bit (0664 & 022 = 020) and is refused.
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & 022) != 0)
    throw UpdateError(QStringLiteral("%1 is not a private file of yours").arg(path).toStdString());
  return fd;
}

Descriptor sealed_copy(int fd) {
  // A memory file made without MFD_ALLOW_SEALING would reject the seals added at the end.
  Descriptor copy(::memfd_create("tolvane-update", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.valid())
    throw UpdateError("no memory file for the package: " + system_error(errno).toStdString());
  std::vector<unsigned char> piece(piece_bytes);
  off_t offset = 0;
  for (;;) {
    const ssize_t n = read_at(fd, piece.data(), piece.size(), offset);
    if (n < 0)
      throw UpdateError("the package cannot be read: " + system_error(errno).toStdString());
    if (n == 0) break;
    if (!write_all(copy.get(), piece.data(), static_cast<std::size_t>(n)))
      throw UpdateError("the package cannot be copied: " + system_error(errno).toStdString());
    offset += n;
  }
  // Sealing has to follow the last write: from here on neither size nor content can change, and
  // F_SEAL_SEAL fixes the set of seals itself.
  if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
      0)
    throw UpdateError("the package copy cannot be sealed: " + system_error(errno).toStdString());
  return copy;
}

// The pipe tells the outcome: the child writes an errno if a step fails, and a successful exec
// closes its end with nothing written.
void start_program(int fd, const QByteArray& name, const QByteArray& argument) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    throw UpdateError("no pipe to start the package: " + system_error(errno).toStdString());
  Descriptor reader(report[0]);
  Descriptor writer(report[1]);
  // Built before the fork: the child only calls what is safe there.
  QByteArray name_copy = name;
  QByteArray argument_copy = argument;
  char* arguments[] = {name_copy.data(), argument_copy.data(), nullptr};
  const pid_t child = ::fork();
  if (child < 0)
    throw UpdateError("the package cannot be started: " + system_error(errno).toStdString());
  if (child == 0) become(fd, writer.get(), arguments);
  // The parent must drop its own write end, or the read below would never see the end of the pipe.
  writer.reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int number = 0;
  ssize_t n;
  do {
    n = ::read(reader.get(), &number, sizeof number);
  } while (n < 0 && errno == EINTR);
  // A whole int is the child's errno; an end of file gives 0 and leads on to the exit status,
  // which catches a first child that died without a report, for instance by a signal.
  if (n == static_cast<ssize_t>(sizeof number))
    throw UpdateError("the package cannot be started: " + system_error(number).toStdString());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw UpdateError("the package cannot be started");
  VIMO_LOG(1, "the update package runs");
}

}  // namespace update
}  // namespace vorn
