#pragma once
// The records the facade hands to the interface: the engine's interface
// records, a plain copy of the account values and the set-aside files. Copies that share nothing
// with the engine; any thread may read and destroy them.
#include <cstdint>
#include <string>

#include "engine/config/set_aside_files.hh"
#include "engine/records.hh"

namespace engine {
namespace api {

/// AccountSnapshot is the account values as one call of the account
/// callback sees them: plain copies, no signals, nothing of the engine's
/// block kept.
struct AccountSnapshot {
  /// The host part of link addresses.
  std::string link_host;
  /// The printf-style template of link addresses: the host, then the link's
  /// key.
  std::string link_template;
  /// The link storage the account may use, and what its links take, in bytes.
  std::int64_t storage_bytes = 0;
  std::int64_t used_bytes = 0;
  /// The account's level (0 or 1).
  std::uint32_t level = 0;
};

/// SetAsideFile is one of the engine's own files (a saved state, the device
/// identity, a transfer's record) that could not be used and was moved
/// aside: `path` where it stood, `moved_to` where it is kept now, `reason`
/// why (for the log; the engine's words).
using SetAsideFile = engine::SetAsideFile;

}  // namespace api
}  // namespace engine
