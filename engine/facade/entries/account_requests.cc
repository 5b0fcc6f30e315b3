// Requests about the account that the facade hands to the service: the
// picture, the password, stored notes and values, and what the service knows
// of a text.
#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/limits.hh"
#include "engine/facade/frame/session_guard.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/facade/profile.hh"
#include "engine/run/engine.hh"
#include "server/errors.hh"
#include "server/records/device.hh"
#include "server/wire_names.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.account_requests");

namespace engine {
namespace api {

std::int32_t set_picture(Engine* engine, const std::uint8_t* bytes, std::uint32_t size) {
  // The caller's bytes are copied here: it may free them once this returns.
  bool acceptable = bytes != nullptr && size <= limits::picture_bytes;
  vimo::Buffer picture = acceptable ? vimo::Buffer(bytes, size) : vimo::Buffer();
  return run_named(engine, "set picture", [&](State& state) {
    detail::require(bytes != nullptr, texts::null_picture);
    detail::require(size <= limits::picture_bytes, texts::large_picture);
    detail::require_session(state);
    state.set_picture(picture);
    return status::ok;
  });
}

std::int32_t submit_pair(Engine* engine, const Text& old_password, const Text& new_password) {
  return run_named(engine, "change password", [&](State& state) {
    detail::require_text(old_password, texts::long_text);
    detail::require_text(new_password, texts::long_text);
    state.require_logged_in(true).change_password(old_password, new_password);
    return status::ok;
  });
}

std::int32_t send_pair(Engine* engine, const Text& code, const Text& password) {
  return run_named(engine, "reset password", [&](State& state) {
    detail::require_text(code, texts::long_text);
    detail::require_text(password, texts::long_text);
    state.require_logged_in(true).reset_password(code, password);
    return status::ok;
  });
}

std::int32_t fetch_triple(Engine* engine, const Text& label, TextTriple& out) {
  return run_named(engine, "fetch texts", [&](State& state) {
    detail::require_text(label, texts::long_text);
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
  return run_named(engine, "state of a text", [&](State& state) {
    detail::require(!text.empty(), texts::empty_text);
    detail::require_text(text, texts::long_text);
    std::string answer = state.require_logged_in(false).address_state(text);
    if (answer == server::wire::text::state_member)
      out = 3;
    else if (answer == server::wire::text::user_status_pending)
      out = 2;
    else if (answer == server::wire::text::state_unknown)
      out = 0;
    else
      VIMO_WARNING(texts::unknown_text_state, answer.size());
    return status::ok;
  });
}

std::int32_t check_text_on_server(Engine* engine, const Text& text, bool& answer) {
  return run_named(engine, "check text", [&](State& state) {
    detail::require(!text.empty(), texts::empty_text);
    detail::require_text(text, texts::long_text);
    answer = state.require_logged_in(false).user_key_exists(text);
    return status::ok;
  });
}

std::int32_t submit_value(Engine* engine, std::int32_t value) {
  return run_named(engine, "submit value", [&](State& state) {
    state.require_logged_in(true).send_text_b(std::to_string(value));
    return status::ok;
  });
}

std::int32_t post_value(Engine* engine, std::int32_t value) {
  return run_named(engine, "post document", [&](State& state) {
    state.require_logged_in(true).put_document_text(std::to_string(value));
    return status::ok;
  });
}

std::int32_t post_records(Engine* engine, const std::vector<TextLists>& records) {
  std::size_t texts_count = 0, bytes = 0;
  for (const TextLists& record : records)
    for (const std::vector<Text>* list : {&record.first, &record.second})
      for (const Text& text : *list) {
        ++texts_count;
        bytes += text.size();
      }
  bool acceptable = records.size() <= limits::records_max &&
                    texts_count <= limits::record_texts_max && bytes <= limits::text_bytes_max;
  std::vector<server::StringListPair> lists;
  if (acceptable)
    for (const TextLists& record : records) lists.emplace_back(record.first, record.second);
  return run_named(engine, "post document", [&](State& state) {
    detail::require(acceptable, texts::large_records);
    state.require_logged_in(true).put_document(lists);
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
