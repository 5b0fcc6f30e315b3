/*
 * Stores the folder and the manifest URL and logs each request; neither slot sets `ready_`, so
 * ready() keeps its initial false.
 */
#include "vorn-gui-qt/app/updater.hh"

#include "vimo/log.hh"

VIMO_LOG_COMPONENT("vorn.Updater");

namespace vorn {

Updater::Updater(const QString& directory, const QUrl& manifest, QObject* parent)
    : QObject(parent), directory_(directory), manifest_(manifest) {}

void Updater::check() { VIMO_LOG(2, "update check of %s", manifest_.toString().toStdString()); }

void Updater::install() { VIMO_LOG(2, "no verified installer to install"); }

}  // namespace vorn
