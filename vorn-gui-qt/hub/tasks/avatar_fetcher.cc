#include "vorn-gui-qt/hub/tasks/avatar_fetcher.hh"

#include <vector>

#include "engine/facade/api.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.AvatarFetcher");

namespace vorn {

AvatarFetcher::AvatarFetcher(engine::Engine* engine, std::uint32_t user_)
    : QThread(nullptr), user(user_), engine_(engine) {}

AvatarFetcher::~AvatarFetcher() { wait(); }

void AvatarFetcher::run() {
  std::vector<std::uint8_t> picture;
  std::int32_t code = engine::api::user_picture(engine_, user, picture);
  if (engine::api::succeeded(code) && !picture.empty()) {
    VIMO_LOG(3, "%s bytes of user %s's picture", picture.size(), user);
    bytes = QByteArray(reinterpret_cast<const char*>(picture.data()),
                       static_cast<qsizetype>(picture.size()));
  } else {
    VIMO_LOG(3, "no picture of user %s yet (status %s)", user, code);
  }
}

}  // namespace vorn
