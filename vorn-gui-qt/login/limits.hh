#pragma once
// The login screens' limits.
#include <cstddef>

namespace vorn {
namespace login_limits {

/// How long a reading or removing keyring request may take before the
/// keyring counts as not answering (a session bus without a keyring can take
/// long to say so). A save waits for as long as the keyring asks the person.
constexpr int keyring_wait_ms = 15000;
/// The web sign-in's cookie file: its size and the cookies it keeps.
constexpr std::size_t cookie_file_bytes_max = 1u << 20;
constexpr int cookies_max = 300;
/// Random bytes of the state value a web sign-in's answer must carry back.
constexpr int state_bytes = 18;
/// The half-width of the notch under the active tab.
constexpr int notch_half_width = 6;

}  // namespace login_limits
}  // namespace vorn
