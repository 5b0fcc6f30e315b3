#include "engine/config/journaled_record.hh"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "engine/config/pool_jobs.hh"
#include "engine/config/private_files.hh"
#include "engine/limits.hh"
#include "sched/core/background.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/signal.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.JournaledRecord");

namespace engine {

namespace bfs = boost::filesystem;

struct JournaledRecord::State {
  State(bfs::path path, Form f)
      : journal(std::make_shared<RecordJournal>(std::move(path))),
        form(std::move(f)),
        written("saved " + journal->path().filename().string()) {}

  /// Writes what changed until nothing waits (suspends); the caller set
  /// `writing`.
  void write_waiting();
  /// One write: the changed entries' lines, or a new base when one is due
  /// and none is being written; `here`: on the calling thread, else on the
  /// pool.
  void write_once(bool here);
  void append_changed(bool here);
  void compact(bool here);
  /// Takes the changed entries, in order.
  std::vector<std::size_t> take_changed();
  /// Puts `entries` and `lines` back for the next save.
  void restore(const std::vector<std::size_t>& entries, std::vector<std::string>& lines);

  /// Shared with the pool's jobs, which may outlive the state.
  const std::shared_ptr<RecordJournal> journal;
  const Form form;
  std::vector<std::size_t> changed;
  std::vector<bool> marked;
  std::vector<std::string> notes;
  bool writing = false;
  /// A new base is being written (by the write in flight), or wanted by
  /// the next write.
  bool compacting = false;
  bool base_wanted = false;
  /// The entries whose lines were appended while the base is written.
  std::vector<std::size_t> appended_meanwhile;
  /// A post came while a write was in flight.
  bool pending = false;
  /// Set when the record goes: its owner's entries are not asked any more.
  bool closed = false;
  /// The error of the last write, for save() to raise.
  std::exception_ptr failure;
  sched::Signal written;
};

std::vector<std::size_t> JournaledRecord::State::take_changed() {
  std::vector<std::size_t> out;
  out.swap(changed);
  for (const std::size_t i : out) marked[i] = false;
  std::sort(out.begin(), out.end());
  return out;
}

void JournaledRecord::State::restore(const std::vector<std::size_t>& entries,
                                     std::vector<std::string>& lines) {
  for (const std::size_t i : entries) {
    if (i >= marked.size()) marked.resize(i + 1);
    if (!marked[i]) {
      marked[i] = true;
      changed.push_back(i);
    }
  }
  lines.insert(lines.end(), std::make_move_iterator(notes.begin()),
               std::make_move_iterator(notes.end()));
  notes.swap(lines);
}

void JournaledRecord::State::append_changed(bool here) {
  const std::vector<std::size_t> entries = take_changed();
  if (compacting)
    appended_meanwhile.insert(appended_meanwhile.end(), entries.begin(), entries.end());
  std::vector<std::string> lines;
  for (const std::size_t i : entries) {
    std::string l = form.line(i, false);
    if (!l.empty()) lines.push_back(std::move(l));
  }
  std::vector<std::string> extra;
  extra.swap(notes);
  lines.insert(lines.end(), extra.begin(), extra.end());
  if (lines.empty()) return;
  // Before the first base is in place nothing can follow it: the lines
  // come after it, as they are then.
  if (compacting && !journal->has_base()) {
    restore({}, extra);
    return;
  }
  try {
    if (here)
      journal->append(lines);
    else
      run_job([journal = journal, lines] { journal->append(lines); });
  } catch (const sched::Terminate&) {
    // The job goes on to its end and writes them.
    throw;
  } catch (...) {
    // What the lines told may be on disk in part: the next write starts
    // from a new base rather than build on them.
    restore(entries, extra);
    base_wanted = true;
    throw;
  }
}

void JournaledRecord::State::compact(bool here) {
  const auto run = [here](const std::function<void()>& job) {
    if (here)
      job();
    else
      run_job(job);
  };
  // Everything goes into the new base: the entries touched from now on
  // are written again after it.
  const std::vector<std::size_t> entries = take_changed();
  std::vector<std::string> extra;
  extra.swap(notes);
  compacting = true;
  appended_meanwhile.clear();
  vimo::SafeFinally ended([this] {
    compacting = false;
    appended_meanwhile.clear();
  });
  try {
    run([journal = journal, head = form.head()] { journal->begin_base(head); });
    for (std::size_t from = 0;;) {
      if (closed) throw vimo::Error("the record went while it was written");
      std::vector<std::string> lines;
      const std::size_t count = form.count();
      for (; from < count && lines.size() < limits::journal_chunk_entries; ++from) {
        std::string l = form.line(from, true);
        if (!l.empty()) lines.push_back(std::move(l));
      }
      if (lines.empty() && from >= count) break;
      run([journal = journal, lines = std::move(lines)] { journal->add_to_base(lines); });
    }
    // The entries that changed while the base was written follow it as
    // they are now: a line appended meanwhile may be older than the
    // entry's line in the base, and must not come after it.
    if (closed) throw vimo::Error("the record went while it was written");
    std::vector<std::size_t> after_entries = appended_meanwhile;
    after_entries.insert(after_entries.end(), changed.begin(), changed.end());
    std::sort(after_entries.begin(), after_entries.end());
    after_entries.erase(std::unique(after_entries.begin(), after_entries.end()),
                        after_entries.end());
    std::vector<std::string> after;
    for (const std::size_t i : after_entries) {
      std::string l = form.line(i, true);
      if (!l.empty()) after.push_back(std::move(l));
    }
    journal->hand_over_after();
    run([journal = journal, after = std::move(after), extra] {
      journal->commit_base(after);
      journal->append(extra);
    });
    base_wanted = false;
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    run([journal = journal] { journal->abandon_base(); });
    restore(entries, extra);
    throw;
  }
}

void JournaledRecord::State::write_once(bool here) {
  // The owner is gone: nothing of it is asked.
  if (closed) return;
  if (!compacting && (base_wanted || journal->compaction_due()))
    compact(here);
  else
    append_changed(here);
}

void JournaledRecord::State::write_waiting() {
  vimo::SafeFinally ended([this] {
    writing = false;
    written.signal();
  });
  do {
    pending = false;
    try {
      write_once(false);
      failure = nullptr;
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
      VIMO_WARNING("%s was not saved: %s", journal->path().string(),
                   vimo::exception_string(failure));
      return;
    }
  } while (pending && !closed);
}

JournaledRecord::JournaledRecord(bfs::path path, Form form)
    : state_(std::make_shared<State>(std::move(path), std::move(form))) {}

JournaledRecord::~JournaledRecord() {
  state_->closed = true;
  state_->changed.clear();
  state_->notes.clear();
}

const bfs::path& JournaledRecord::path() const { return state_->journal->path(); }

std::uint64_t JournaledRecord::bytes_written() const { return state_->journal->bytes_written(); }

bool JournaledRecord::read(const RecordJournal::Reader& reader, const std::string& what,
                           SetAsideFiles* set_aside) {
  try {
    return state_->journal->read(reader);
  } catch (const sched::Terminate&) {
    throw;
  } catch (const std::exception& e) {
    const std::string why = "unusable " + what + ": " + e.what();
    set_aside_file(path(), why, set_aside);
    // Its journal goes with it, as part of the same record.
    set_aside_file(state_->journal->journal_path(), why, nullptr);
    return false;
  }
}

void JournaledRecord::touch(std::size_t entry) {
  State& s = *state_;
  if (entry >= s.marked.size()) s.marked.resize(std::max(entry + 1, s.marked.size() * 2));
  if (s.marked[entry]) return;
  s.marked[entry] = true;
  s.changed.push_back(entry);
}

void JournaledRecord::touch_all() {
  const std::size_t count = state_->form.count();
  for (std::size_t i = 0; i < count; ++i) touch(i);
}

void JournaledRecord::note(std::string line) { state_->notes.push_back(std::move(line)); }

void JournaledRecord::save() {
  State& s = *state_;
  while (s.writing && in_coroutine()) sched::wait(s.written);
  // Outside a coroutine nothing can wait: the write is made at once, after
  // the one in flight (whose base, if it writes one, carries it).
  const bool here = !in_coroutine();
  const bool was_writing = s.writing;
  s.writing = true;
  vimo::SafeFinally ended([&s, was_writing] {
    s.writing = was_writing;
    s.written.signal();
  });
  s.write_once(here);
}

void JournaledRecord::post() {
  State& s = *state_;
  if (s.writing) {
    s.pending = true;
    return;
  }
  s.writing = true;
  if (!sched::current_scheduler()) {
    s.write_waiting();
    return;
  }
  // The coroutine holds the state, not the record, which may go first.
  new sched::Thread(
      "save " + path().filename().string(), [state = state_] { state->write_waiting(); }, true);
}

void JournaledRecord::write_now() {
  State& s = *state_;
  // The journal takes these lines now (a base being written carries them
  // over); a new base waits for the next save, unless there is none yet.
  if ((s.base_wanted || !s.journal->has_base()) && !s.compacting) {
    s.compact(true);
    return;
  }
  s.append_changed(true);
}

void JournaledRecord::remove() {
  State& s = *state_;
  s.changed.clear();
  std::fill(s.marked.begin(), s.marked.end(), false);
  s.notes.clear();
  s.pending = false;
  while (s.writing && in_coroutine()) sched::wait(s.written);
  run_job([journal = s.journal] { journal->remove(); });
}

}  // namespace engine
