// The coroutines of the notification client: connecting again and again,
// pinging, watching for pongs, reading, and reporting to the owner.

#include <algorithm>
#include <limits>
#include <ostream>
#include <utility>

#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "server/limits.hh"
#include "server/notifications/notification_client_impl.hh"
#include "server/notifications/notification_decoder.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("server.NotificationClient.loops");

namespace server {

namespace {

/// `error` as the system's exception: itself when it is one, else a
/// vimo::Error with its text.
vimo::Exception as_exception(const std::exception& error) {
  if (const auto* own = dynamic_cast<const vimo::Exception*>(&error)) return *own;
  return vimo::Error(error.what());
}

sched::Thread* current_thread() {
  sched::Scheduler* scheduler = sched::current_scheduler();
  return scheduler == nullptr ? nullptr : scheduler->current();
}

}  // namespace

sched::Duration reconnect_pause(sched::Duration delay, std::mt19937& random) {
  if (delay <= sched::Duration::zero()) return sched::Duration::zero();
  const std::int64_t count = delay.count();
  if (count > std::numeric_limits<std::int64_t>::max() / 200) return delay;
  std::uniform_int_distribution<int> draw(0, limits::reconnect_jitter_percent);
  return sched::Duration(count * (100 + draw(random)) / 100);
}

sched::Duration scaled_period(sched::Duration period, int factor) {
  if (period == sched::Duration::max() || period == sched::Duration::min()) return period;
  const std::int64_t count = period.count();
  const std::int64_t bound = std::numeric_limits<std::int64_t>::max() / factor;
  if (count > bound) return sched::Duration::max();
  if (count < -bound) return sched::Duration::min();
  return sched::Duration(count * factor);
}

NotificationClient::Impl::Impl(NotificationClient& owner, StatusCallback status_callback,
                               RetryCallback retry_callback, Fingerprint fingerprint,
                               sched::Duration reconnect_delay)
    : owner(owner),
      fingerprint(std::move(fingerprint)),
      status_callback(std::move(status_callback)),
      retry_callback(std::move(retry_callback)),
      reconnect_delay(reconnect_delay),
      ping_period(NotificationClient::default_ping_period),
      connect_timeout(NotificationClient::default_connect_timeout),
      handshake_timeout(NotificationClient::default_handshake_timeout),
      connected("notification channel connected"),
      queue(limits::notification_queue_max),
      lost_("notification connection lost"),
      pong_("notification pong"),
      ping_period_changed_("notification ping period changed"),
      random_(std::random_device()()) {}

NotificationClient::Impl::~Impl() {
  ++generation_;
  queue.end();
  for (sched::Waitable* waitable :
       std::initializer_list<sched::Waitable*>{&connected, &connected.inverted()}) {
    if (waitable->waiters().empty()) continue;
    waitable->raise(
        std::make_exception_ptr(NotificationError("the notification client was destroyed")));
    waitable->wake_all();
  }
  reports_.clear();
  std::vector<ThreadField> threads;
  for (ThreadField* field : {&connector_, &pinger_, &watchdog_, &reader_, &notifier_}) {
    if (*field) threads.push_back(std::move(*field));
  }
  for (ThreadField& retired : retired_) threads.push_back(std::move(retired));
  retired_.clear();
  sched::Thread* self = current_thread();
  std::vector<sched::Waitable*> running;
  for (ThreadField& thread : threads) {
    if (thread->done()) continue;
    if (thread.get() == self) {
      VIMO_ERROR("%s destroyed from its own coroutine %s", *this, *self);
      (void)thread.release();  // it runs on; deleting it now would end the process
      continue;
    }
    thread->terminate();
    if (!thread->done()) running.push_back(thread.get());
  }
  std::exception_ptr termination;
  if (self != nullptr) {
    // The destroying coroutine may be terminated meanwhile: it finishes the
    // wait first, and the termination happens at its next wait.
    termination = sched::wait_uninterrupted([&running] {
      running.erase(
          std::remove_if(running.begin(), running.end(),
                         [](sched::Waitable* w) { return static_cast<sched::Thread*>(w)->done(); }),
          running.end());
      if (!running.empty()) sched::wait(running);
    });
  } else if (!running.empty()) {
    VIMO_ERROR("%s destroyed outside a coroutine while %s of its coroutines run", *this,
               running.size());
    for (ThreadField& thread : threads) {
      if (thread && !thread->done()) (void)thread.release();
    }
  }
  threads.clear();
  connection_.reset();
  if (termination) self->raise(termination);
}

void NotificationClient::Impl::connect(const NotificationIdentity& identity) {
  VIMO_LOG(2, "%s: connect as user %s device %s", *this, identity.user_id, identity.device_id);
  ++generation_;
  this->identity = identity;
  stop({&connector_});
  teardown();
  loss_.reset();
  lost_.close();
  const std::uint64_t generation = generation_;
  start(connector_, "notification connector", [this, generation] { connect_loop(generation); });
}

void NotificationClient::Impl::disconnect() {
  VIMO_LOG(2, "%s: disconnect", *this);
  ++generation_;
  connected.close();
  queue.clear();
  queue.hold();
  reports_.clear();
  stop({&connector_, &pinger_, &watchdog_, &reader_});
  connection_.reset();
  loss_.reset();
  lost_.close();
}

void NotificationClient::Impl::set_ping_period(sched::Duration period) {
  VIMO_LOG(2, "%s: ping period %s", *this, sched::duration_string(period));
  ping_period = period;
  ping_period_changed_.signal();
}

void NotificationClient::Impl::print(std::ostream& out) const {
  vimo::format_to_stream(out, "notification client(%s:%s)", host, port);
}

void NotificationClient::Impl::connect_loop(std::uint64_t generation) {
  VIMO_LOG(2, "%s: connecting", *this);
  bool first = true;
  bool pause = false;
  while (generation == generation_) {
    if (pause) {
      sched::Duration wait = reconnect_pause(reconnect_delay, random_);
      VIMO_LOG(1, "%s: next attempt in %s", *this, sched::duration_string(wait));
      sched::sleep(wait);
      if (generation != generation_) break;
    }
    pause = true;
    std::shared_ptr<NotificationConnection> made;
    try {
      made = std::make_shared<NotificationConnection>(host, port, fingerprint, identity,
                                                      connect_timeout, handshake_timeout);
    } catch (const sched::Terminate&) {
      throw;
    } catch (const NotificationRefusedError& error) {
      VIMO_WARNING("%s: refused, no further attempt: %s", *this, error.what());
      report(false, false, error, false);
      return;
    } catch (const std::exception& error) {
      VIMO_WARNING("%s: attempt failed, trying again: %s", *this, error.what());
      report(false, true, as_exception(error), false);
      call_retry();
      continue;
    }
    const sched::Clock::time_point since = sched::Clock::now();
    const bool was_first = first;
    if (!first) ++reconnections;
    first = false;
    connection_ = std::move(made);
    ++connection_serial_;
    loss_.reset();
    lost_.close();
    std::shared_ptr<NotificationConnection> connection = connection_;
    start(pinger_, "notification pinger", [this, connection] { ping_loop(connection); });
    start(watchdog_, "notification watchdog", [this] { watch_loop(); });
    start(reader_, "notification reader", [this, connection] { read_loop(connection); });
    connection.reset();
    connected.open();
    VIMO_LOG(1, "%s: connected (%s reconnections)", *this, reconnections);
    report(true, false, vimo::Error(""), was_first);
    sched::wait(lost_);
    Loss loss = *loss_;
    teardown();
    report(false, !loss.fatal, loss.error, false);
    if (loss.fatal) return;
    // A connection that ended at once is not tried again at once: a
    // service that accepts and then drops would be hammered otherwise.
    pause = sched::Clock::now() - since < reconnect_delay;
  }
}

void NotificationClient::Impl::ping_loop(std::shared_ptr<NotificationConnection> connection) {
  VIMO_LOG(2, "%s: pinger runs", *this);
  try {
    for (;;) {
      sched::wait_for(ping_period_changed_, ping_period);
      VIMO_LOG(4, "%s: ping", *this);
      connection->ping();
    }
  } catch (const sched::Terminate&) {
    throw;
  } catch (const std::exception& error) {
    lose(error, false);
  }
}

void NotificationClient::Impl::watch_loop() {
  VIMO_LOG(2, "%s: watchdog runs", *this);
  try {
    for (;;) {
      const sched::Duration limit = scaled_period(ping_period, 2);
      if (!sched::wait_for(pong_, limit)) {
        lose(TransientNotificationError(
                 vimo::format_string("no answer to pings for %s", sched::duration_string(limit))),
             false);
        return;
      }
    }
  } catch (const sched::Terminate&) {
    throw;
  } catch (const std::exception& error) {
    lose(error, false);
  }
}

void NotificationClient::Impl::read_loop(std::shared_ptr<NotificationConnection> connection) {
  VIMO_LOG(2, "%s: reader runs", *this);
  try {
    for (;;) {
      std::unique_ptr<Notification> notification =
          connection->read(scaled_period(ping_period, 2 * limits::silent_connection_ping_timeouts));
      if (notification->type == NotificationType::pong) {
        VIMO_LOG(4, "%s: pong", *this);
        pong_.signal();
        continue;
      }
      VIMO_LOG(2, "%s: received %s", *this, *notification);
      queue.put(std::move(notification));
    }
  } catch (const sched::Terminate&) {
    throw;
  } catch (const NotificationRefusedError& error) {
    lose(error, true);
  } catch (const std::exception& error) {
    lose(error, false);
  }
}

void NotificationClient::Impl::lose(const std::exception& error, bool fatal) {
  if (loss_) return;
  VIMO_WARNING("%s: connection lost%s: %s", *this, fatal ? " for good" : "", error.what());
  loss_.emplace(Loss{as_exception(error), fatal});
  lost_.open();
}

void NotificationClient::Impl::teardown() {
  connected.close();
  queue.hold();
  stop({&pinger_, &watchdog_, &reader_});
  connection_.reset();
}

void NotificationClient::Impl::report(bool is_connected, bool recoverable,
                                      const vimo::Exception& error, bool first) {
  Status status(is_connected, recoverable, error, reconnections);
  status.first = first;
  reports_.push_back(Report{std::move(status), connection_serial_});
  if (reporting_) return;
  reporting_ = true;
  start(notifier_, "notification status", [this] { report_loop(); });
}

void NotificationClient::Impl::report_loop() {
  while (!reports_.empty()) {
    Report report = std::move(reports_.front());
    reports_.pop_front();
    const Status& status = report.status;
    VIMO_LOG(2, "%s: reports %s", *this, status.connected ? "connected" : status.message());
    try {
      status_callback(status);
    } catch (const sched::Terminate&) {
      reporting_ = false;
      throw;
    } catch (const std::exception& error) {
      VIMO_ERROR("%s: the status handler failed: %s", *this, error.what());
    }
    // Notifications wait until the owner has heard of the connection they
    // came on (it may resynchronise first).
    if (status.connected && connected.opened() && report.connection == connection_serial_) {
      queue.release();
    }
  }
  reporting_ = false;
}

void NotificationClient::Impl::call_retry() {
  if (!retry_callback) return;
  try {
    retry_callback();
  } catch (const sched::Terminate&) {
    throw;
  } catch (const std::exception& error) {
    VIMO_WARNING("%s: the retry handler failed: %s", *this, error.what());
  }
}

void NotificationClient::Impl::start(ThreadField& field, const std::string& name,
                                     const std::function<void()>& body) {
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                [](const ThreadField& thread) { return thread->done(); }),
                 retired_.end());
  if (field && !field->done()) retired_.push_back(std::move(field));
  field = std::make_unique<sched::Thread>(name, body);
}

void NotificationClient::Impl::stop(std::initializer_list<ThreadField*> fields) {
  sched::Thread* self = current_thread();
  std::vector<ThreadField> stopping;
  for (ThreadField* field : fields) {
    if (!*field) continue;
    if ((*field)->done()) {
      field->reset();
    } else if (field->get() == self) {
      retired_.push_back(std::move(*field));
    } else {
      VIMO_LOG(3, "%s: stops %s", *this, **field);
      (*field)->terminate();
      stopping.push_back(std::move(*field));
    }
  }
  std::vector<sched::Waitable*> running;
  for (ThreadField& thread : stopping) {
    if (!thread->done()) running.push_back(thread.get());
  }
  if (running.empty()) return;
  try {
    sched::wait(running);
  } catch (...) {
    // The caller is being terminated: the stopped ones end by themselves
    // and are deleted later.
    for (ThreadField& thread : stopping) {
      if (!thread->done()) retired_.push_back(std::move(thread));
    }
    throw;
  }
}

}  // namespace server
