/*
 * Fills the request settings and edits their extra header map, whose keys compare byte for byte:
 * names that differ only in case are separate entries.
 */
#include "http/settings/configuration.hh"

namespace http {

Configuration::Configuration(sched::OptionalDuration timeout, sched::OptionalDuration stall_timeout,
                             std::int32_t version, std::optional<Proxy> proxy)
    : version(version), proxy(std::move(proxy)), timeout(timeout), stall_timeout(stall_timeout) {}

void Configuration::header_add(const std::string& name, const std::string& value) {
  this->headers.emplace(name, value);
}

void Configuration::header_remove(const std::string& name) { this->headers.erase(name); }

}  // namespace http
