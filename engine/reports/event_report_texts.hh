#pragma once
// The event reporter's fixed texts: paths and words; its environment
// variables are in engine/texts.hh.
#include "engine/texts.hh"

namespace engine {
namespace texts {

// The event collector's port when none is set.
constexpr const char* default_events_port = "443";
// Request paths of the three families of records.
constexpr const char* events_transfer_path = "/events/transfer";
constexpr const char* events_account_path = "/events/account";
constexpr const char* events_custom_path = "/events/custom";
constexpr const char* events_client = "tolvane";
constexpr const char* events_agent_format = "%s-engine/%s";
constexpr const char* events_agent_version = "0.9.40";
constexpr const char* events_placeholder = "unknown";
constexpr const char* events_result_success = "success";
constexpr const char* events_result_failure = "failure";
constexpr const char* events_content_type = "application/json";
constexpr const char* events_agent_header = "User-Agent";
constexpr const char* events_account_format = "account_%s";

}  // namespace texts
}  // namespace engine
