#include "vorn-gui-qt/toolkit/animation/shared_animation.hh"

#include <map>

namespace vorn {

namespace {

/// The object kept for `key` while someone holds it, else a new one from
/// `make`. Only weak references are kept: the holders own the objects.
template <typename Object, typename Key, typename Make>
std::shared_ptr<Object> shared(std::map<Key, std::weak_ptr<Object>>& held, const Key& key,
                               Make make) {
  if (std::shared_ptr<Object> object = held[key].lock()) return object;
  std::shared_ptr<Object> object = make();
  held[key] = object;
  return object;
}

}  // namespace

std::shared_ptr<QMovie> shared_movie(const QString& path) {
  static std::map<QString, std::weak_ptr<QMovie>> running;
  return shared(running, path, [&path] {
    auto movie = std::make_shared<QMovie>(path);
    movie->start();
    return movie;
  });
}

std::shared_ptr<QTimer> shared_ticker(int interval_ms) {
  static std::map<int, std::weak_ptr<QTimer>> running;
  return shared(running, interval_ms, [interval_ms] {
    auto timer = std::make_shared<QTimer>();
    timer->start(interval_ms);
    return timer;
  });
}

}  // namespace vorn
