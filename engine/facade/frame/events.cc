// Interface events handed to the notification queue.
#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/run/engine.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.events");

namespace engine {
namespace api {

namespace {

// The name and value of each interface action code, by code.
struct InterfaceEvent {
  const char* name;
  const char* value;
};
const InterfaceEvent interface_events[] = {
    {"tray", "open"},        {"tray", "quit"},           {"tray", "settings"},
    {"tray", "help"},        {"tray", "about"},          {"tray", "logout"},
    {"tray", "feedback"},    {"tray", "downloads"},      {"tray", "account"},
    {"tray", "update"},      {"send", "open"},           {"send", "close"},
    {"send", "add_files"},   {"send", "add_folder"},     {"send", "drop"},
    {"send", "remove_file"}, {"send", "recipient"},      {"send", "device"},
    {"send", "message"},     {"send", "send"},           {"send", "link"},
    {"send", "copy_link"},   {"send", "cancel"},         {"send", "search"},
    {"list", "accept"},      {"list", "reject"},         {"list", "cancel"},
    {"list", "pause"},       {"list", "resume"},         {"list", "open_file"},
    {"list", "open_folder"}, {"list", "delete_link"},    {"list", "copy_link"},
    {"list", "show_more"},   {"onboarding", "finished"},
};
constexpr std::int32_t interface_event_count =
    static_cast<std::int32_t>(sizeof interface_events / sizeof *interface_events);
static_assert(interface_event_count == 35, "35 interface event codes");

}  // namespace

bool interface_event(std::int32_t code, Text& name, Text& value) {
  if (code < 0 || code >= interface_event_count) return false;
  name = interface_events[code].name;
  value = interface_events[code].value;
  return true;
}

std::int32_t report_event(Engine* engine, std::int32_t code, const Properties& properties) {
  return run_named(engine, "report interface event", [code, properties](State& state) {
    Text name, value;
    // An unknown code is a failure of its own, never an assertion.
    if (!interface_event(code, name, value))
      throw vimo::Error(vimo::format_string(texts::bad_event_code, code));
    state.queue->post_custom_event(name, value, properties);
    return status::ok;
  });
}

std::int32_t report_custom_event(Engine* engine, const Text& name, const Text& value,
                                 const Properties& properties) {
  return run_named(engine, "report custom interface event",
                   [name, value, properties](State& state) {
                     detail::require_text(name, texts::long_text);
                     detail::require_text(value, texts::long_text);
                     state.queue->post_custom_event(name, value, properties);
                     return status::ok;
                   });
}

std::int32_t report_operation_result(Engine* engine, bool success, const Text& text,
                                     std::int32_t kind, const Text& detail) {
  return run_named(engine, "report interface operation result",
                   [success, text, kind, detail](State& state) {
                     api::detail::require_text(text, texts::long_text);
                     api::detail::require_text(detail, texts::long_text);
                     Text word = kind >= 0 && kind < 3 ? texts::operation_words[kind] : "";
                     state.queue->post_interface_operation_result(success, text, word, detail);
                     return status::ok;
                   });
}

}  // namespace api
}  // namespace engine
