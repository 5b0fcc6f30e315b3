#include "vorn-gui-qt/resources/bundle.hh"

#include <QDirIterator>

#include "vorn-gui-qt/resources/texts.hh"

// Made by rcc from the rendered bundle (resources/sources.cmake).
int qInitResources_bundle();
int qCleanupResources_bundle();

namespace vorn {

int register_resources() {
  qInitResources_bundle();
  return 1;
}

int unregister_resources() {
  qCleanupResources_bundle();
  return 1;
}

namespace {

// Registers the bundle during static initialisation and unregisters it at
// exit, after main has returned.
struct Registration {
  Registration() { register_resources(); }
  ~Registration() { unregister_resources(); }
};
const Registration registration;

}  // namespace

namespace resources {

QStringList listing() {
  QStringList names;
  QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString name = it.next();
    bool qt_own = false;
    for (const QString& prefix : texts::qt_resource_prefixes)
      qt_own = qt_own || name.startsWith(prefix);
    if (!qt_own) names.append(name);
  }
  names.sort();
  return names;
}

}  // namespace resources
}  // namespace vorn
