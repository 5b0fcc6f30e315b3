#pragma once
// The per-user settings store of the interface.
//
//     vorn::settings()[keys::onboarding_group].set(keys::onboarding_seen, keys::onboarding_done);
//     bool seen = vorn::settings()[keys::onboarding_group].exists(keys::onboarding_seen);
//
// Values are QVariants in an INI file under $XDG_CONFIG_HOME (see
// settings_keys.hh for every group and key). The file is the user's alone
// (0600). Nothing secret goes in it: passwords and session values belong to
// the desktop keyring or nowhere.
#include <memory>
#include <string>
#include <unordered_map>

#include <QSettings>
#include <QString>
#include <QVariant>

namespace vorn {

class Settings;

/// SettingsGroup is the handle of one group of the store: every operation
/// opens the group, makes its one QSettings call and closes the group
/// again, also when the call throws. Interface thread only.
class SettingsGroup {
 public:
  SettingsGroup(Settings* owner, const QString& name);

  /// The stored value, or `fallback` when the group holds no such key.
  QVariant get(const QString& key, const QVariant& fallback = QVariant()) const;
  void set(const QString& key, const QVariant& value);
  bool exists(const QString& key) const;
  /// Removes the key; an absent key is no error.
  void remove(const QString& key);

  const QString& name() const { return name_; }

 private:
  Settings* owner_;
  QString name_;
};

/// SettingsGroupScope keeps a group of the store open while it lives, for
/// several QSettings calls in a row.
class SettingsGroupScope {
 public:
  SettingsGroupScope(Settings* owner, const QString& name);
  virtual ~SettingsGroupScope();
  SettingsGroupScope(const SettingsGroupScope&) = delete;
  SettingsGroupScope& operator=(const SettingsGroupScope&) = delete;

  QSettings& store();
  const QSettings& store() const;

 private:
  Settings* owner_;
};

/// Settings is the store: one QSettings on the INI file of the
/// organisation and application names, and one SettingsGroup per group
/// name used so far. The process's store is `vorn::settings()`; tests may
/// build their own. Interface thread only; nothing is locked.
class Settings {
 public:
  /// Opens the store, creating its folder (0700) and its file (0600) when
  /// they are missing and making an existing file the user's alone.
  Settings(const QString& organisation, const QString& application);
  virtual ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  /// The group of that name; the reference stays valid as long as the
  /// store. Names that differ in case are different groups.
  SettingsGroup& operator[](const QString& group);

  /// Writes what is pending to the file.
  void sync();
  /// The settings file's path.
  QString file_name() const;

 private:
  friend class SettingsGroup;
  friend class SettingsGroupScope;

  std::unordered_map<std::string, SettingsGroup> groups_;
  QSettings store_;
};

/// The process-wide store, built on first use with the application's names
/// and destroyed at normal exit (Qt writes back what is pending then).
Settings& settings();

}  // namespace vorn
