// Requests about the account that the facade hands to the service: the
// picture, the password, stored notes and values, and what the service knows
// of a text.
#include <memory>
#include <utility>

#include <boost/optional.hpp>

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
  // The caller's bytes are copied here: it may free them once this returns,
  // and the action may outlive the call.
  bool given = bytes != nullptr;
  bool acceptable = given && size <= limits::picture_bytes;
  auto picture =
      std::make_shared<const vimo::Buffer>(acceptable ? vimo::Buffer(bytes, size) : vimo::Buffer());
  return run_named(engine, "set picture", [given, acceptable, picture](State& state) {
    detail::require(given, texts::null_picture);
    detail::require(acceptable, texts::large_picture);
    detail::require_session(state);
    state.set_picture(*picture);
    return status::ok;
  });
}

std::int32_t submit_pair(Engine* engine, const Text& old_password, const Text& new_password) {
  return run_named(engine, "change password", [old_password, new_password](State& state) {
    detail::require_text(old_password, texts::long_text);
    detail::require_text(new_password, texts::long_text);
    state.require_logged_in(true).change_password(old_password, new_password);
    return status::ok;
  });
}

std::int32_t send_pair(Engine* engine, const Text& code, const Text& password) {
  return run_named(engine, "reset password", [code, password](State& state) {
    detail::require_text(code, texts::long_text);
    detail::require_text(password, texts::long_text);
    state.require_logged_in(true).reset_password(code, password);
    return status::ok;
  });
}

std::int32_t fetch_triple(Engine* engine, const Text& label, TextTriple& out) {
  // None when the service stores nothing under the label.
  Result<boost::optional<TextTriple>> found =
      run_named(engine, "fetch texts", [label](State& state) -> boost::optional<TextTriple> {
        detail::require_text(label, texts::long_text);
        try {
          server::NoteTriple note = state.require_logged_in(true).fetch_note(label);
          return TextTriple(note.label, note.note, note.extra);
        } catch (const server::BadRequestError& e) {
          VIMO_WARNING(texts::no_stored_texts, e.what());
          return boost::none;
        }
      });
  if (!succeeded(found.status)) return found.status;
  if (!found.value) return status::login_taken;
  out = std::move(*found.value);
  return status::ok;
}

std::int32_t text_state(Engine* engine, const Text& text, std::int32_t& out) {
  // None for an answer this version does not know: `out` stays as it was.
  Result<boost::optional<std::int32_t>> found =
      run_named(engine, "state of a text", [text](State& state) -> boost::optional<std::int32_t> {
        detail::require(!text.empty(), texts::empty_text);
        detail::require_text(text, texts::long_text);
        std::string answer = state.require_logged_in(false).address_state(text);
        if (answer == server::wire::text::state_member) return 3;
        if (answer == server::wire::text::user_status_pending) return 2;
        if (answer == server::wire::text::state_unknown) return 0;
        VIMO_WARNING(texts::unknown_text_state, answer.size());
        return boost::none;
      });
  if (succeeded(found.status) && found.value) out = *found.value;
  return found.status;
}

std::int32_t check_text_on_server(Engine* engine, const Text& text, bool& answer) {
  return run_into(engine, "check text", answer, [text](State& state) {
    detail::require(!text.empty(), texts::empty_text);
    detail::require_text(text, texts::long_text);
    return state.require_logged_in(false).user_key_exists(text);
  });
}

std::int32_t submit_value(Engine* engine, std::int32_t value) {
  return run_named(engine, "submit value", [value](State& state) {
    state.require_logged_in(true).send_text_b(std::to_string(value));
    return status::ok;
  });
}

std::int32_t post_value(Engine* engine, std::int32_t value) {
  return run_named(engine, "post document", [value](State& state) {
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
  return run_named(engine, "post document", [acceptable, lists](State& state) {
    detail::require(acceptable, texts::large_records);
    state.require_logged_in(true).put_document(lists);
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
