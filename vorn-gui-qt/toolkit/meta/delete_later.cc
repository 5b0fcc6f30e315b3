/*
 * Network replies are cut from their downloadProgress receivers through the header's two-argument
 * template; other objects are only scheduled for deletion.
 */
#include "vorn-gui-qt/toolkit/meta/delete_later.hh"

#include <QNetworkReply>

namespace vorn {

void delete_later(QObject* object) {
  if (auto* reply = qobject_cast<QNetworkReply*>(object)) {
    delete_later(reply, &QNetworkReply::downloadProgress);
    return;
  }
  if (object != nullptr) object->deleteLater();
}

}  // namespace vorn
