// Password digests, checked against Python's hashlib on the same inputs.

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/digests.hh"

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

/// hashlib's digests of the same inputs, with the salts of the wire table.
std::string python_digest(const std::string& kind, const std::string& login,
                          const std::string& password) {
  std::string const table = TOLVANE_WIRE_NAMES_JSON;
  return python(
      "import hashlib, json\n"
      "t = json.load(open(\"" +
      table +
      "\"))[\"texts\"]\n"
      "s = t[\"credential_salt\"].encode(); p = t[\"password_salt\"].encode()\n"
      "login = " +
      python_bytes(login) + "; password = " + python_bytes(password) +
      "\n"
      "if \"" +
      kind +
      "\" == \"credentials\":\n"
      "  print(hashlib.sha256(login + s + password + login + s).hexdigest())\n"
      "elif \"" +
      kind +
      "\" == \"password\":\n"
      "  print(hashlib.sha256(p + password).hexdigest())\n"
      "else:\n"
      "  print(hashlib.sha256(password).hexdigest())\n");
}

}  // namespace

TEST(Digests, AgreeWithPythonsHashlib) {
  struct Row {
    std::string login;
    std::string password;
  };
  const std::vector<Row> rows = {
      {"", ""},
      {"", "secret"},
      {"ada@example.org", "correct horse battery staple"},
      {"b\xc3\xb6rk@example.org", "p\xc3\xa4ssw\xc3\xb6rd \xe2\x9c\x93"},
      {"x", std::string(1000, 'a')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.login + " / " + row.password.substr(0, 20));
    EXPECT_EQ(server::sha256_hex(row.password), python_digest("plain", row.login, row.password));
    EXPECT_EQ(server::hash_credentials(row.login, row.password),
              python_digest("credentials", row.login, row.password));
    EXPECT_EQ(server::hash_password(row.password),
              python_digest("password", row.login, row.password));
  }
  EXPECT_EQ(server::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
