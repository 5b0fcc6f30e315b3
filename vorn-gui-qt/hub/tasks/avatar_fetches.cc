#include "vorn-gui-qt/hub/tasks/avatar_fetches.hh"

#include <vector>

#include "engine/facade/api.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.AvatarFetches");

namespace vorn {

AvatarFetches::AvatarFetches(engine::Engine* engine, int threads, QObject* parent)
    : QObject(parent), engine_(engine) {
  pool_.setMaxThreadCount(threads);
}

AvatarFetches::~AvatarFetches() { stop(); }

void AvatarFetches::fetch(std::uint32_t user) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    if (!queued_.insert(user).second) {
      VIMO_LOG(3, "the picture of user %s is queued already", user);
      return;
    }
  }
  pool_.start([this, user] { read(user); });
}

bool AvatarFetches::stop(QDeadlineTimer deadline) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    queued_.clear();
  }
  pool_.clear();
  return pool_.waitForDone(deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime()));
}

std::size_t AvatarFetches::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.size();
}

void AvatarFetches::read(std::uint32_t user) {
  {
    // From here a new request for this user queues another read.
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.erase(user);
    if (stopped_) return;
  }
  std::vector<std::uint8_t> picture;
  const std::int32_t code = engine::api::user_picture(engine_, user, picture);
  QByteArray bytes;
  if (engine::api::succeeded(code) && !picture.empty()) {
    VIMO_LOG(3, "%s bytes of user %s's picture", picture.size(), user);
    bytes = QByteArray(reinterpret_cast<const char*>(picture.data()),
                       static_cast<qsizetype>(picture.size()));
  } else {
    VIMO_LOG(3, "no picture of user %s yet (status %s)", user, code);
  }
  Q_EMIT fetched(user, bytes);
}

}  // namespace vorn
