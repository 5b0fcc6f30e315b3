// Requests about the account that the facade hands to the service: the
// picture, the password, stored notes and values, and what the service knows
// of a text.
#include "engine/engine.hh"
#include "engine/facade/api.hh"
#include "engine/facade/frame.hh"
#include "engine/facade/limits.hh"
#include "engine/facade/profile.hh"
#include "engine/facade/session_guard.hh"
#include "engine/facade/texts.hh"
#include "server/device.hh"
#include "server/errors.hh"
#include "server/wire_names.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.facade.account_requests");

namespace engine {
namespace api {

std::int32_t set_picture(Engine* engine, const std::uint8_t* bytes, std::uint32_t size) {
  VIMO_ASSERT(engine != nullptr);
  VIMO_ASSERT(bytes != nullptr);
  // The caller's bytes are copied here: it may free them once this returns.
  vimo::Buffer picture(bytes, size);
  return run_named(engine, "set picture", [&](State& state) {
    detail::require_session(state);
    state.set_picture(picture);
    return status::ok;
  });
}

std::int32_t submit_pair(Engine* engine, const Text& old_password, const Text& new_password) {
  VIMO_ASSERT(engine != nullptr);
  return run_named(engine, "change password", [&](State& state) {
    state.require_logged_in(true).change_password(old_password, new_password);
    return status::ok;
  });
}

std::int32_t send_pair(Engine* engine, const Text& code, const Text& password) {
  VIMO_ASSERT(engine != nullptr);
  return run_named(engine, "reset password", [&](State& state) {
    state.require_logged_in(true).reset_password(code, password);
    return status::ok;
  });
}

std::int32_t fetch_triple(Engine* engine, const Text& label, TextTriple& out) {
  VIMO_ASSERT(engine != nullptr);
  return run_named(engine, "fetch texts", [&](State& state) {
    try {
      server::NoteTriple found = state.require_logged_in(true).fetch_note(label);
      out = TextTriple(found.label, found.note, found.extra);
      return status::ok;
    } catch (const server::BadRequestError& e) {
      VIMO_WARNING(texts::no_stored_texts, e.what());
      return status::login_taken;
    }
  });
}

std::int32_t text_state(Engine* engine, const Text& text, std::int32_t& out) {
  VIMO_ASSERT(engine != nullptr);
  return run_named(engine, "state of a text", [&](State& state) {
    std::string answer = state.require_logged_in(false).address_state(text);
    if (answer == server::wire::text::state_member)
      out = 3;
    else if (answer == server::wire::text::state_placeholder)
      out = 2;
    else if (answer == server::wire::text::state_unknown)
      out = 0;
    else
      VIMO_WARNING(texts::unknown_text_state, answer.size());
    return status::ok;
  });
}

std::int32_t check_text_on_server(Engine* engine, const Text& text, bool& answer) {
  VIMO_ASSERT(engine != nullptr);
  return run_named(engine, "check text", [&](State& state) {
    answer = state.require_logged_in(false).user_key_exists(text);
    return status::ok;
  });
}

std::int32_t submit_value(Engine* engine, std::int32_t value) {
  VIMO_ASSERT(engine != nullptr);
  return run_named(engine, "submit value", [&](State& state) {
    state.require_logged_in(true).send_text_b(std::to_string(value));
    return status::ok;
  });
}

std::int32_t post_value(Engine* engine, std::int32_t value) {
  VIMO_ASSERT(engine != nullptr);
  return run_named(engine, "post document", [&](State& state) {
    state.require_logged_in(true).put_document_text(std::to_string(value));
    return status::ok;
  });
}

std::int32_t post_records(Engine* engine, const std::vector<TextLists>& records) {
  VIMO_ASSERT(engine != nullptr);
  std::vector<server::StringListPair> lists;
  lists.reserve(records.size());
  for (const TextLists& record : records) lists.emplace_back(record.first, record.second);
  return run_named(engine, "post document", [&](State& state) {
    state.require_logged_in(true).put_document(lists);
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
