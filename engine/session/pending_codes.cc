// Codes waiting to be redeemed with the service: kept in a file, redeemed
// newest first as soon as a session is connected.
#include <algorithm>
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "engine/config/private_files.hh"
#include "engine/error.hh"
#include "engine/limits.hh"
#include "engine/person_reasons.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "server/errors.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"
#include "vimo/http/status_error.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.pending_codes");

namespace engine {

namespace {

constexpr const char* redeem_thread_name = "redeem codes";

}  // namespace

void State::add_pending_code(const std::string& code, bool flag) {
  VIMO_LOG(3, "%s: code to redeem", *this);
  if (pending_codes.size() >= limits::pending_codes_max)
    throw Error(vimo::format_string("more than %s codes wait already", limits::pending_codes_max),
                codes::plain);
  pending_codes.push_back(PendingCode{code, flag});
  save_pending_codes();
  if (connected_barrier.opened()) start_redeeming();
}

void State::start_redeeming() {
  if (pending_codes.empty() || (redeem_thread && !redeem_thread->done())) return;
  // In a coroutine of its own: a service that keeps failing holds neither
  // the channel's report nor the facade's caller.
  redeem_thread.reset();
  redeem_thread = std::make_unique<sched::Thread>(
      sched::scheduler(), redeem_thread_name,
      [this] {
        try {
          redeem_pending_codes();
        } catch (const vimo::Exception& e) {
          VIMO_WARNING("%s: codes wait for the next connection: %s", *this, e.what());
        }
      },
      false);
}

void State::handle_code_link(const std::string& text) {
  VIMO_LOG(2, "%s: handling a link text", *this);
  const std::string prefix = texts::code_link_prefix;
  if (text.compare(0, prefix.size(), prefix) == 0) {
    std::size_t space = text.find(' ');
    std::size_t end = space == std::string::npos || space < prefix.size() ? text.size() : space;
    add_pending_code(text.substr(prefix.size(), end - prefix.size()), true);
    return;
  }
  if (text == texts::code_link_ignored) return;
  login_text = text;
}

void State::redeem_pending_codes() {
  VIMO_LOG(2, "%s: redeeming %s codes", *this, pending_codes.size());
  // One loop at a time: a second caller leaves the codes to the running one,
  // which goes on until the list is empty.
  if (redeeming_codes) return;
  redeeming_codes = true;
  vimo::SafeFinally done([this] { redeeming_codes = false; });
  while (!pending_codes.empty()) {
    PendingCode entry = pending_codes.back();
    VIMO_LOG(3, "%s: redeeming a code (flag %s)", *this, entry.flag);
    bool success = false;
    std::string message;
    try {
      require_logged_in(true).submit_text(entry.code);
      success = true;
    } catch (const server::RefusedError&) {
      VIMO_LOG(3, "%s: code refused", *this);
      message = texts::code_refused;
    } catch (const vimo::http::StatusError& e) {
      // The service answered, and no retry makes it say yes; a server
      // error is not an answer: the code waits for the next connection.
      if (e.code() >= 500) throw;
      VIMO_WARNING("%s: code not redeemed: %s", *this, e.what());
      message = vimo::format_string(texts::code_error_format, reason_for_person());
    }
    code_redeemed(entry.code, success, message);
    queue->post_state_operation_result(success, entry.code, entry.flag, message);
    // Removed by value: other codes may have come and gone meanwhile.
    auto found = std::find_if(
        pending_codes.rbegin(), pending_codes.rend(),
        [&](const PendingCode& c) { return c.code == entry.code && c.flag == entry.flag; });
    if (found != pending_codes.rend()) pending_codes.erase(std::next(found).base());
    save_pending_codes();
  }
}

void State::load_pending_codes() {
  const boost::filesystem::path path =
      vimo::fs::join(config.data_directory, texts::pending_codes_file);
  try {
    read_or_set_aside(path, limits::pending_codes_file_max, "pending codes", config.set_aside.get(),
                      Unreadable::raise, [this](const std::string& content) {
                        std::istringstream in(content);
                        vimo::serialization::json::SerializerIn serializer(in, false);
                        std::vector<PendingCode> read;
                        serializer.serialize(texts::pending_codes_member, read);
                        if (read.size() > limits::pending_codes_max)
                          read.resize(limits::pending_codes_max);
                        pending_codes = std::move(read);
                      });
  } catch (const vimo::Exception& e) {
    VIMO_WARNING("%s: cannot read the pending codes: %s", *this, e.what());
  }
  VIMO_LOG(2, "%s: %s codes wait to be redeemed", *this, pending_codes.size());
}

}  // namespace engine
