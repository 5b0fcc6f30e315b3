// Password digests, checked against Python's hashlib on the same inputs.

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/client/digests.hh"

namespace {

/// What the Python program `script` prints, without the final newline.
std::string python(const std::string& script) {
  std::string const command = "python3 -c '" + script + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return "(python3 did not start)";
  std::string output;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe.get())) output += chunk.data();
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

/// A Python expression of the bytes of `text`.
std::string python_bytes(const std::string& text) {
  std::string literal = "bytes([";
  for (unsigned char c : text) literal += std::to_string(c) + ",";
  return literal + "])";
}

/// hashlib's digests of each (login, password) row, with the salts of the
/// wire table: per row the plain digest of the password, the credentials
/// digest and the password digest, one per line.
std::vector<std::string> python_digests(
    const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string const table = TOLVANE_WIRE_NAMES_JSON;
  std::string list = "[";
  for (const auto& row : rows)
    list += "(" + python_bytes(row.first) + ", " + python_bytes(row.second) + "),";
  list += "]";
  std::string const output = python(
      "import hashlib, json\n"
      "t = json.load(open(\"" +
      table +
      "\"))[\"texts\"]\n"
      "s = t[\"credential_salt\"].encode(); p = t[\"password_salt\"].encode()\n"
      "for login, password in " +
      list +
      ":\n"
      "  print(hashlib.sha256(password).hexdigest())\n"
      "  print(hashlib.sha256(login + s + password + login + s).hexdigest())\n"
      "  print(hashlib.sha256(p + password).hexdigest())\n");
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(Digests, AgreeWithPythonsHashlib) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", ""},
      {"", "secret"},
      {"ada@example.org", "correct horse battery staple"},
      {"b\xc3\xb6rk@example.org", "p\xc3\xa4ssw\xc3\xb6rd \xe2\x9c\x93"},
      {"x", std::string(1000, 'a')},
  };
  std::vector<std::string> const expected = python_digests(rows);
  ASSERT_EQ(expected.size(), 3 * rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row.first + " / " + row.second.substr(0, 20));
    EXPECT_EQ(server::sha256_hex(row.second), expected[3 * i]);
    EXPECT_EQ(server::hash_credentials(row.first, row.second), expected[3 * i + 1]);
    EXPECT_EQ(server::hash_password(row.second), expected[3 * i + 2]);
  }
  EXPECT_EQ(server::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
