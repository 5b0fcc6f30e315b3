/*
 * Exercises the free functions that vet file names, transaction identifiers and file lists, with
 * no buffer or store behind them.
 */
#include "engine/transfer/transfer_buffer.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::transfer::check_file_name;
using engine::transfer::InvalidManifest;

TEST(TransferBufferNames, HostileNamesAreRefused) {
  // Dots are refused only as a whole component, "." or "..", so "a..b" and ".hidden" pass.
  for (const char* name : {"a", "dir/b.txt", "a..b", ".hidden", "x/.y/z"})
    EXPECT_NO_THROW(check_file_name(name)) << name;
  // The explicit length 3 keeps the embedded null, which would otherwise end the string after "a".
  // The 5000 characters exceed the limit of 4096.
  for (const std::string& name :
       std::vector<std::string>{"", "/etc/passwd", "..", "../x", "a/../../x", "a/..", "./a", "a//b",
                                "a/", "a\\..\\b", std::string("a\0b", 3), std::string(5000, 'a')})
    EXPECT_THROW(check_file_name(name), InvalidManifest) << name;
}

TEST(TransferBufferNames, IdentifiersAndContainment) {
  for (const char* id : {"tx-1", "A_b-9"})
    EXPECT_NO_THROW(engine::transfer::check_transaction_id(id)) << id;
  // 129 characters are one more than the limit allows.
  for (const std::string& id :
       std::vector<std::string>{"", "..", "a/b", "a b", "tx.1", std::string(129, 'a')})
    EXPECT_THROW(engine::transfer::check_transaction_id(id), InvalidManifest) << id;
  EXPECT_EQ(engine::transfer::contained_path("/home/u/dl", "a/b").string(), "/home/u/dl/a/b");
  EXPECT_THROW(engine::transfer::contained_path("/home/u/dl", "../dl2/x"), InvalidManifest);
}

TEST(TransferBufferNames, TheListMustAddUp) {
  using engine::transfer::check_manifest_files;
  EXPECT_NO_THROW(check_manifest_files({{"a", 1}, {"b", 2}}, 2, 3));
  EXPECT_NO_THROW(check_manifest_files({}, 0, 0));
  EXPECT_THROW(check_manifest_files({{"a", 1}}, 2, 1), InvalidManifest);
  EXPECT_THROW(check_manifest_files({{"a", 1}}, 1, 2), InvalidManifest);
  // In 64 bits ~0 plus 2 wraps round to 1, the stated total, so a plain sum would accept this
  // list.
  EXPECT_THROW(check_manifest_files({{"a", ~0ull}, {"b", 2}}, 2, 1), InvalidManifest);
}

}  // namespace
