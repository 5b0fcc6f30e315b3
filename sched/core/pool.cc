#include "sched/core/pool.hh"

#include <chrono>
#include <condition_variable>

#include <boost/asio/post.hpp>

#include "sched/limits.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.BackgroundPool");

namespace sched {

namespace detail {

// The threads let go by closed pools that have not ended yet.
struct Strays {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;

  void leave() {
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    ended.notify_all();
  }
};

}  // namespace detail

namespace {

using detail::Strays;

// Made when the first thread is let go, hence destroyed at exit before the
// process-wide objects such a thread may still use when its call returns
// (the log's registries): the process waits a while for the let-go threads.
// A thread still blocked after that holds only its own shares.
struct ExitWait {
  std::shared_ptr<Strays> strays = std::make_shared<Strays>();

  ~ExitWait() {
    std::unique_lock<std::mutex> lock(strays->mutex);
    strays->ended.wait_for(lock, std::chrono::milliseconds(limits::strays_wait_at_exit_ms),
                           [this] { return strays->running == 0; });
  }
};

ExitWait& exit_wait() {
  static ExitWait wait;
  return wait;
}

// The pool's share of the count, taken while `exit_wait` surely lives.
std::shared_ptr<Strays> strays() { return exit_wait().strays; }

}  // namespace

BackgroundPool::BackgroundPool(boost::asio::io_context& completions)
    : completions_(&completions),
      work_(std::make_unique<
            boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
          service_.get_executor())) {}

BackgroundPool::~BackgroundPool() { close(); }

void BackgroundPool::add_thread(const std::shared_ptr<BackgroundPool>& pool) {
  std::lock_guard<std::mutex> lock(pool->mutex_);
  Worker& worker = pool->workers_.emplace_back();
  worker.thread = std::thread(&BackgroundPool::thread_main, pool, &worker);
}

void BackgroundPool::thread_main(std::shared_ptr<BackgroundPool> pool, Worker* worker) {
  pool->service_.run();
  {
    std::lock_guard<std::mutex> lock(pool->mutex_);
    if (!worker->let_go) return;
  }
  VIMO_LOG(2, "a background thread let go by its scheduler ends");
  pool->strays_->leave();
}

void BackgroundPool::post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  jobs_.push_back(std::move(job));
  boost::asio::post(service_, [this] { run_next(); });
}

void BackgroundPool::run_next() {
  std::function<void()> job;
  Worker* self = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || jobs_.empty()) return;
    job = std::move(jobs_.front());
    jobs_.pop_front();
    const std::thread::id id = std::this_thread::get_id();
    for (Worker& worker : workers_)
      if (worker.thread.get_id() == id) self = &worker;
    if (self) self->busy = true;
  }
  job();
  // What the job owns goes before its thread counts as free.
  job = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (self) self->busy = false;
}

void BackgroundPool::complete(std::function<void()> completion) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (completions_) {
      boost::asio::post(*completions_, std::move(completion));
      return;
    }
  }
  VIMO_LOG(2, "a background job ended after its scheduler: its result is dropped");
  completion = nullptr;
}

std::size_t BackgroundPool::close() {
  std::list<Worker> idle;
  std::deque<std::function<void()>> unstarted;
  std::size_t let_go = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return 0;
    closed_ = true;
    unstarted.swap(jobs_);
    completions_ = nullptr;
    work_.reset();
    service_.stop();
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (!it->busy) {
        auto next = std::next(it);
        idle.splice(idle.end(), workers_, it);
        it = next;
        continue;
      }
      if (!strays_) strays_ = strays();
      it->let_go = true;
      it->thread.detach();
      ++let_go;
      ++it;
    }
    if (let_go) {
      Strays& count = *strays_;
      std::lock_guard<std::mutex> counting(count.mutex);
      count.running += let_go;
    }
  }
  for (Worker& worker : idle) worker.thread.join();
  // Outside the lock: what they own may be a share of this pool.
  if (!unstarted.empty()) VIMO_LOG(2, "%s queued background jobs are dropped", unstarted.size());
  unstarted.clear();
  if (let_go) VIMO_LOG(2, "%s background threads still in a job are let go", let_go);
  return let_go;
}

std::size_t BackgroundPool::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return workers_.size();
}

std::size_t BackgroundPool::running_strays() {
  std::shared_ptr<Strays> count = strays();
  std::lock_guard<std::mutex> lock(count->mutex);
  return count->running;
}

}  // namespace sched
