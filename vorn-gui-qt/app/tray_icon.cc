#include "vorn-gui-qt/app/tray_icon.hh"

#include <ostream>

#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/resources/pictures.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

VIMO_LOG_COMPONENT("vorn.TrayIcon");

namespace vorn {

TrayIcon::Animation::Animation(const QString& pattern, std::uint64_t count, std::uint64_t first)
    : pattern_(pattern), count_(count), first_(first), current_(first - 1) {
  cache_.reserve(10);
  cache_.max_load_factor(1.0f);
}

const QPixmap& TrayIcon::Animation::next_frame() {
  static const QPixmap none;
  if (count_ == 0) return none;
  if (count_ == 1 && cache_.empty()) {
    current_ = 0;
    return cache_.emplace(0, resources::picture(pattern_)).first->second;
  }
  const std::uint64_t next = (current_ + 1) % (count_ + first_);
  current_ = next != 0 ? next : first_;
  auto found = cache_.find(current_);
  if (found == cache_.end()) {
    const QString name = count_ == 1 ? pattern_ : pattern_.arg(current_);
    found = cache_.emplace(current_, resources::picture(name)).first;
  }
  return found->second;
}

TrayIcon::TrayIcon(const Animation& animation, QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), animation_(animation) {
  timer_->setInterval(frame_interval_ms);
  connect(timer_, &QTimer::timeout, this, &TrayIcon::update_icon);
  // The notifications stay off the icon, as the tray panel does.
  NotificationStack::instance()->keep_clear_of(this, [this] {
    return icon_ != nullptr && icon_->isVisible() ? icon_->geometry() : QRect();
  });
}

QSystemTrayIcon* TrayIcon::system_tray_icon() {
  if (icon_ == nullptr) {
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    start();
  }
  return icon_;
}

TrayIcon::~TrayIcon() { NotificationStack::forget_owner(this); }

// The first frame shows at once; only a look of several frames keeps the
// timer running.
void TrayIcon::start() {
  update_icon();
  if (animation_.count() > 1)
    timer_->start();
  else
    timer_->stop();
}

void TrayIcon::set_state(const Animation& animation) {
  VIMO_LOG(2, "%s: look %s", *this, animation.pattern().toStdString());
  animation_ = animation;
  if (icon_ != nullptr) start();
  system_tray_icon()->setVisible(true);
}

void TrayIcon::show() { system_tray_icon()->setVisible(true); }

// Never made, it is not shown.
void TrayIcon::hide() {
  if (icon_ != nullptr) icon_->setVisible(false);
}

bool TrayIcon::animating() const { return timer_->isActive(); }

// Trays draw a picture smaller than their slot at its own size: the
// numbered frames are doubled so that the moving looks are as large as the
// still ones.
void TrayIcon::update_icon() {
  // Made now, it shows the look's first frame.
  if (icon_ == nullptr) {
    system_tray_icon();
    return;
  }
  QSystemTrayIcon* icon = icon_;
  const QPixmap& frame = animation_.next_frame();
  if (!frame.isNull() && frame.width() < still_size)
    icon->setIcon(
        QIcon(frame.scaled(frame.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  else
    icon->setIcon(QIcon(frame));
}

void TrayIcon::print(std::ostream& out) const { out << "TrayIcon"; }

}  // namespace vorn
