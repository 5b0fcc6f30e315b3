// engine/facade/entries/: the facade's entries by topic.
//
// Queries about the account and this device, and the engine's settings.
#include <boost/lexical_cast.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/session_guard.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/run/engine.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.account");

namespace engine {
namespace api {

std::uint32_t my_id(Engine* engine) {
  return run_named(engine, "my id",
                   [](State& state) {
                     return state.user_ids_by_key.at(detail::require_session(state).id);
                   })
      .value;
}

Text download_directory(Engine* engine) {
  return run_named(engine, "download directory",
                   [](State& state) { return state.download_directory; })
      .value;
}

Text device_id(Engine* engine) {
  return run_named(engine, "device id",
                   [](State& state) { return boost::lexical_cast<std::string>(state.device_id); })
      .value;
}

std::int32_t devices(Engine* engine, std::vector<Device>& out) {
  return run_into(engine, "devices", out, [](State& state) {
    detail::require_session(state);
    return state.device_records();
  });
}

bool is_logged_in(Engine* engine) {
  return run_named(engine, "is logged in",
                   [](State& state) {
                     detail::require_session(state);
                     return true;
                   })
      .value;
}

std::int32_t session_cookie(Engine* engine, Text& out) {
  return run_into(engine, "session cookie", out,
                  [](State& state) { return state.client.session_cookie(); });
}

std::int32_t set_download_directory(Engine* engine, const Text& path, bool flag) {
  return run_named(engine, "set directory", [path, flag](State& state) {
    detail::require_text(path, texts::long_text);
    state.set_download_directory(path, flag);
    return status::ok;
  });
}

std::int32_t set_aside_files(Engine* engine, std::vector<SetAsideFile>& out) {
  return run_into(engine, "set-aside files", out,
                  [](State& state) { return state.config.set_aside->all(); });
}

std::int32_t log_flag(Engine* engine, bool flag) {
  return run_named(engine, "note interface flag", [flag](State&) {
    VIMO_LOG(2, flag ? texts::flag_on : texts::flag_off);
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
