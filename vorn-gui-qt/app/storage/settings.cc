/*
 * Keeps grouped values in one QSettings INI store. Settings prepares the file, has Qt parse it and
 * hands out one SettingsGroup per name. Each group operation opens a SettingsGroupScope on the
 * shared QSettings, makes its call and lets the destructor close the group. Since the open group
 * is state of that one QSettings, scopes must close in the reverse order of opening.
 */
#include "vorn-gui-qt/app/storage/settings.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/app/texts.hh"

VIMO_LOG_COMPONENT("vorn.Settings");

namespace vorn {

namespace {

// The folder and the file become the user's alone before Qt writes
// anything: the save keeps an existing file's mode.
void make_private(const QString& path) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  // A folder that already exists keeps its mode; 0700 is set on one made here.
  if (!QFileInfo::exists(folder)) {
    if (!QDir().mkpath(folder)) {
      VIMO_WARNING("cannot create the settings folder %s", folder.toStdString());
      return;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
  }
  const QByteArray name = QFile::encodeName(path);
  // No O_TRUNC, so existing settings survive. O_NOFOLLOW makes a symbolic link fail here. The 0600
  // applies just to a new file, hence the fchmod after it.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    VIMO_WARNING("cannot prepare the settings file %s: %s", path.toStdString(),
                 std::strerror(errno));
    return;
  }
  if (::fchmod(fd, 0600) != 0)
    VIMO_WARNING("cannot make %s private: %s", path.toStdString(), std::strerror(errno));
  ::close(fd);
}

// A file that Qt cannot read whole is rewritten at the next save with only
// what it could read: a copy of it is kept first, beside it, under the
// kept-aside suffix (numbered when that name is taken), mode 0600.
void keep_unreadable(const QString& path) {
  QString copy = path + QString::fromUtf8(texts::unreadable_settings_suffix);
  // exists follows links and reports a dangling one as absent, so isSymLink is asked too. Taken
  // names lead to ".1", then ".2" and so on after the suffix.
  for (int n = 1; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++n)
    copy = path + QString::fromUtf8(texts::unreadable_settings_suffix) + QLatin1Char('.') +
           QString::number(n);
  QFile original(path);
  QFile kept(copy);
  // NewOnly fails if the name was taken since the loop looked. The flush brings out write errors,
  // such as a full disk, before the copy is reported as kept.
  if (!original.open(QIODevice::ReadOnly) ||
      !kept.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      kept.write(original.readAll()) < 0 || !kept.flush()) {
    VIMO_WARNING("the settings file %s cannot be read whole, and no copy could be kept: %s",
                 path.toStdString(), kept.errorString().toStdString());
    return;
  }
  VIMO_WARNING(
      "the settings file %s cannot be read whole: what could not be read is lost at "
      "the next save, so a copy of it is kept as %s",
      path.toStdString(), copy.toStdString());
}

}  // namespace

// The handle keeps a plain pointer, so the Settings must outlive it.
SettingsGroup::SettingsGroup(Settings* owner, const QString& name) : owner_(owner), name_(name) {}

QVariant SettingsGroup::get(const QString& key, const QVariant& fallback) const {
  SettingsGroupScope scope(owner_, name_);
  return scope.store().value(key, fallback);
}

void SettingsGroup::set(const QString& key, const QVariant& value) {
  SettingsGroupScope scope(owner_, name_);
  scope.store().setValue(key, value);
}

bool SettingsGroup::exists(const QString& key) const {
  SettingsGroupScope scope(owner_, name_);
  return scope.store().contains(key);
}

void SettingsGroup::remove(const QString& key) {
  {
    // The inner block closes the group before exists opens it again. QSettings groups nest, so
    // with the scope still open the check would look under "name/name" and prove nothing.
    SettingsGroupScope scope(owner_, name_);
    scope.store().remove(key);
  }
  VIMO_ASSERT(!exists(key));
}

SettingsGroupScope::SettingsGroupScope(Settings* owner, const QString& name) : owner_(owner) {
  owner_->store_.beginGroup(name);
}

SettingsGroupScope::~SettingsGroupScope() { owner_->store_.endGroup(); }

QSettings& SettingsGroupScope::store() { return owner_->store_; }

const QSettings& SettingsGroupScope::store() const { return owner_->store_; }

Settings::Settings(const QString& organisation, const QString& application)
    : store_(QSettings::IniFormat, QSettings::UserScope, organisation, application) {
  groups_.reserve(10);
  groups_.max_load_factor(1.0f);
  // Must come before any use that could write, so that new contents land in a file already at
  // 0600.
  make_private(store_.fileName());
  // Reading every key makes Qt parse the file now, before any save.
  store_.allKeys();
  // The status is that of the parse just forced; the copy has to be taken before a save replaces
  // the file.
  if (store_.status() == QSettings::FormatError) keep_unreadable(store_.fileName());
  VIMO_LOG(2, "settings in %s", store_.fileName().toStdString());
}

Settings::~Settings() = default;

SettingsGroup& Settings::operator[](const QString& group) {
  const std::string key = group.toStdString();
  // Rehashing an unordered_map does not move its elements and nothing erases them, so references
  // handed out earlier stay good.
  if (groups_.find(key) == groups_.end()) groups_.emplace(key, SettingsGroup(this, group));
  return groups_.at(key);
}

// QSettings also reads in changes that other processes made to the file.
void Settings::sync() { store_.sync(); }

QString Settings::file_name() const { return store_.fileName(); }

Settings& settings() {
  static Settings store(keys::organisation, keys::application);
  return store;
}

}  // namespace vorn
