#pragma once
// One-line description of the operating system the program runs on.

#include <string>

namespace vimo {
namespace os {

/// The platform's name, "Linux".
std::string platform_name();
/// The running system's version, computed once: kernel release, the
/// distribution's name and the machine, e.g. "6.1.0 (Debian GNU/Linux 12)
/// x86_64".
std::string version_text();
/// The platform's name and its version text.
std::string platform_description();

/// Builds the version text from a kernel release, a machine name and the
/// path of an os-release file; a missing or unreadable file leaves the
/// distribution out.
std::string describe_system(const std::string& release, const std::string& machine,
                            const std::string& os_release);

}  // namespace os
}  // namespace vimo
