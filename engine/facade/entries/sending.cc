// Starting outgoing transfers and links.
//
// A send that cannot succeed is refused here, before anything is made on
// the service or on disk: the files must exist and be readable, and the
// recipient must be an e-mail address or a user. The entry then returns 0
// and last_refusal holds the status and the reason. Arguments the
// interface should never give (a null handle, an empty recipient, the
// identifier 0, a device text that is no identifier) are refused the same
// way, with -3.
#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/session_guard.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/facade/up_front_checks.hh"
#include "engine/run/engine.hh"
#include "vimo/core/log.hh"
#include "vimo/ids/uuid.hh"

VIMO_LOG_COMPONENT("engine.facade.sending");

namespace engine {
namespace api {

namespace {

constexpr const char* send_action = "send files";

Transaction::Files file_list(const Files& files) { return {files.begin(), files.end()}; }

}  // namespace

std::uint32_t send_files_to_people(Engine* engine, const Text& recipient, const Files& files,
                                   const Text& message) {
  return run_named(engine, send_action,
                   [recipient, files, message](State& state) {
                     detail::require(!recipient.empty(), texts::empty_recipient);
                     detail::require_text(recipient, texts::long_text);
                     detail::require_text(message, texts::long_text);
                     detail::require_session(state);
                     Transaction::Files list = file_list(files);
                     check_files_to_send(list);
                     check_recipient(state, recipient);
                     return state.send_files(recipient, std::move(list), message).id;
                   })
      .value;
}

std::uint32_t send_files_to_people_variant(Engine* engine, std::uint32_t user, const Files& files,
                                           const Text& message, const OptionalText& device) {
  return run_named(engine, send_action,
                   [user, files, message, device](State& state) {
                     detail::require(user != null_id(), texts::null_identifier);
                     detail::require_text(message, texts::long_text);
                     detail::require_session(state);
                     // Everything that can refuse the call does so before anything is made.
                     boost::optional<vimo::UUID> target;
                     if (device && !device->empty()) target = vimo::UUID(*device);
                     std::string address = state.find_user(user).id;
                     Transaction::Files list = file_list(files);
                     check_files_to_send(list);
                     if (target)
                       return state.send_files_alt(address, *target, std::move(list), message).id;
                     return state.send_files(address, std::move(list), message).id;
                   })
      .value;
}

std::uint32_t create_link(Engine* engine, const Files& files, const Text& message, bool flag) {
  return run_named(engine, "create link",
                   [files, message, flag](State& state) {
                     detail::require_text(message, texts::long_text);
                     detail::require_session(state);
                     check_files_to_send(file_list(files));
                     return state.create_link(file_list(files), message, flag);
                   })
      .value;
}

std::uint32_t start_outgoing_transfer(Engine* engine, const Text& files, std::int32_t seconds) {
  return run_named(engine, "built-in transfer",
                   [files, seconds](State& state) {
                     detail::require_session(state);
                     return state.start_builtin_reception(files, std::int64_t(seconds) * 1000000);
                   })
      .value;
}

}  // namespace api
}  // namespace engine
