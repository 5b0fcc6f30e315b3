#pragma once
// Running OpenSSL's command-line tool from tests.

#include <string>

namespace crypto::testing {

/// Writes `contents` to a fresh file under a per-test temporary directory.
std::string write_temp(const std::string& name, const std::string& contents);
std::string read_file(const std::string& path);
/// Runs `command` with /bin/sh; returns its exit status.
int run(const std::string& command);
std::string data_path(const std::string& name);

}  // namespace crypto::testing
