#pragma once
// libcurl, loaded when it is first called.
//
// The program is not linked with libcurl: this folder defines each libcurl
// function the code calls, and the first call loads the library (and its
// two dozen libraries: TLS, Kerberos, LDAP, SSH, IDN, ...) and hands every
// call on to it. A program that makes no request before its first window,
// as the desktop client, does not load them at its start. Should the
// library not load, each call fails as libcurl's own calls fail (an error
// code or no handle) and library_problem() says why.
#include <string>

namespace http {
namespace curl {

/// The file the library is loaded from (its run-time name).
extern const char* const library_file;

/// Loads the library if it was not; empty when it is loaded, else why it
/// cannot be.
const std::string& library_problem();

}  // namespace curl
}  // namespace http
