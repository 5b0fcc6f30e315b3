/*
 * Writes pictures to private files and deletes each one when nothing needs it any more. write()
 * and write_picked() enter the new path in a map with an empty set of ids; sent() adds the ids of
 * the transfers or links that carry it. check() runs on the hub's change signals, strikes out ids
 * that are over and removes a picture whose set has thereby become empty. An empty set therefore
 * means "not sent yet", which check() skips and drop_unsent() removes. sweep() handles files left
 * in the folder that the map does not know.
 */
#include "vorn-gui-qt/panels/tray/picture_store.hh"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/link_model.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/send/local_paths.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/panels/tray/picked_area.hh"

VIMO_LOG_COMPONENT("vorn.PictureStore");

namespace vorn {

namespace {

constexpr const char* picture_format = "PNG";
/// New names tried when a name is taken.
constexpr int name_attempts = 100;

std::string reason() { return std::strerror(errno); }

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

PictureStore::PictureStore(State* state, const QByteArray& folder, QObject* parent)
    : QObject(parent), hub(state), directory(folder) {
  connect(hub, &State::transaction_status_changed, this, &PictureStore::check);
  // This signal carries a count and not an id, so the lambda drops it; check() looks at every
  // picture anyway.
  connect(hub, &State::unfinished_link_count_changed, this, [this] { check(0); });
}

QByteArray PictureStore::default_folder() { return QFile::encodeName(picked_area_folder()); }

void PictureStore::ensure_folder() {
  const int slash = directory.lastIndexOf('/');
  if (slash > 0) QDir().mkpath(QFile::decodeName(directory.left(slash)));
  // The mode is given at creation, so the folder is not open to others even for a moment. Only the
  // parents are made by mkpath above.
  if (::mkdir(directory.constData(), 0700) == 0) return;
  if (errno != EEXIST)
    throw PictureError("the picture folder " + directory.toStdString() +
                       " cannot be made: " + reason());
  struct stat info;
  // lstat does not follow links, so a symbolic link in the folder's place is refused. Any group or
  // other permission is refused too: 0750 & 077 leaves 050, which is not zero.
  if (::lstat(directory.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    throw PictureError("the picture folder " + directory.toStdString() +
                       " is not a folder of this user's alone");
}

QByteArray PictureStore::write(const QPixmap& picture) {
  ensure_folder();
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, picture_format))
      throw PictureError("the picture cannot be written as " + std::string(picture_format));
  }
  const QString stamp =
      QDateTime::currentDateTime().toString(QString::fromLatin1(panel_texts::picture_time_format));
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    // The counter goes up with every attempt and is not reset between calls, so two pictures of
    // the same second get different names.
    const QString name = QString::fromUtf8(panel_texts::picture_name).arg(stamp).arg(++written);
    const QByteArray path = directory + '/' + QFile::encodeName(name);
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw PictureError("the picture " + path.toStdString() + ": " + reason());
    // open() applies the process's umask to the mode; fchmod sets exactly 0600.
    bool whole = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; whole && done < bytes.size();) {
      // write() may take fewer bytes than asked; done moves on by what was taken, and an
      // interrupted call is repeated from the same place.
      ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        whole = false;
        break;
      }
      done += n;
    }
    const std::string why = whole ? std::string() : reason();
    if (::close(fd) != 0 && whole) whole = false;
    if (!whole) {
      ::unlink(path.constData());
      throw PictureError("the picture " + path.toStdString() + " was not written: " + why);
    }
    VIMO_LOG(2, "picture %s written", path.toStdString());
    return keep(path);
  }
  throw PictureError("no free name for a picture in " + directory.toStdString());
}

QByteArray PictureStore::write_picked(const QPixmap& picture) {
  // The folder is this user's alone (checked here), so nobody else can
  // open the file between its creation and its narrowing to the owner.
  ensure_folder();
  QByteArray path;
  // Callers of the store handle PictureError, so the saver's own error type is converted here.
  try {
    path = QFile::encodeName(save_picked_area(picture, QFile::decodeName(directory)));
  } catch (const vimo::Error& error) {
    throw PictureError(error.what());
  }
  if (::chmod(path.constData(), 0600) != 0) {
    const std::string why = reason();
    ::unlink(path.constData());
    throw PictureError("the picture " + path.toStdString() + " cannot be made private: " + why);
  }
  return keep(path);
}

QByteArray PictureStore::keep(const QByteArray& path) {
  pictures[path];
  return path;
}

void PictureStore::sent(const QList<QByteArray>& paths, const std::vector<std::uint32_t>& ids) {
  for (const QByteArray& path : paths) {
    auto found = pictures.find(path);
    // Paths not written by this store, such as files the user picked, are passed over and so never
    // deleted by it.
    if (found == pictures.end()) continue;
    found->second.insert(ids.begin(), ids.end());
  }
  // A transfer may have ended before its id was recorded here, and its signal would not come
  // again.
  check(0);
}

bool PictureStore::over(std::uint32_t id) const {
  if (const TransactionModel* transaction = hub->find_transaction(id))
    return transaction->is_final();
  if (const LinkModel* link = hub->find_link(id)) return link->is_done() || link->is_deleted();
  // An id the hub does not know counts as unfinished, so its picture is kept.
  return false;
}

void PictureStore::check(std::uint32_t) {
  std::vector<QByteArray> done;
  for (auto& [path, waiting] : pictures) {
    if (waiting.empty()) continue;
    for (auto id = waiting.begin(); id != waiting.end();)
      id = over(*id) ? waiting.erase(id) : std::next(id);
    if (waiting.empty()) done.push_back(path);
  }
  // Removed after the loop, since remove() erases from the map being walked. The copied path also
  // stays valid once its map entry is gone.
  for (const QByteArray& path : done) remove(path);
}

void PictureStore::drop_unsent() {
  std::vector<QByteArray> unsent;
  for (const auto& [path, waiting] : pictures)
    if (waiting.empty()) unsent.push_back(path);
  for (const QByteArray& path : unsent) remove(path);
}

void PictureStore::remove(const QByteArray& path) {
  pictures.erase(path);
  if (::unlink(path.constData()) != 0 && errno != ENOENT)
    VIMO_ERROR("picture %s not removed: %s", path.toStdString(), reason());
  else
    VIMO_LOG(2, "picture %s removed", path.toStdString());
}

// Call it only when the hub holds its transactions and links: files are kept by their names, and
// with an empty hub every regular file not in the map would go. A folder that cannot be opened, as
// before the first picture, is left alone.
void PictureStore::sweep() {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.constData()));
  if (!dir) return;
  std::set<QString> named;
  for (const TransactionModel& transaction : hub->transactions())
    if (transaction.sent_from_this_device() && !transaction.is_final())
      for (const QString& name : transaction.files()) named.insert(name);
  for (const LinkModel& link : hub->links())
    if (!link.is_done() && !link.is_deleted()) named.insert(link.name());
  while (const dirent* entry = ::readdir(dir.get())) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    const QByteArray path = directory + '/' + name;
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (named.count(shown_path(name)) != 0 || pictures.count(path) != 0) continue;
    remove(path);
  }
}

}  // namespace vorn
