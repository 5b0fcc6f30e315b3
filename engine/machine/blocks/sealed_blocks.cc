/*
 * Ties a transfer key to one sender, one transaction and one set of files, and refuses a fall back
 * to the older block form. The sender signs the sealed key together with the transaction id and
 * the files' digest, and the checking side gets the sealed key back only when that signature
 * verifies. The key also carries a tag, which the downgrade check reads once the key is open. The
 * other helpers fix byte layouts, little-endian throughout, for a block's context and for the head
 * in front of a run of bytes.
 */
#include "engine/machine/blocks/sealed_blocks.hh"

#include <cstring>

#include "crypto/digest_writer.hh"
#include "crypto/raw_form.hh"
#include "vimo/bytes/buffer_stream.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"

VIMO_LOG_COMPONENT("engine.transfer.SealedBlocks");

namespace engine {
namespace machine {

namespace {
/// What a sender's signature says, so that it means nothing elsewhere.
constexpr const char* statement_text = "tolvane transfer key statement 1";
// An array, not a pointer, so that sizeof gives its length: 14 here, the closing zero included.
constexpr char context_text[] = "tolvane block";
constexpr const char* not_signed =
    "the transfer key does not carry the sending device's signature for this transaction and "
    "these files";

/// What the transfer key of a sender that seals its blocks is tagged with.
constexpr const char* sealing_key_label = "tolvane sealed blocks 1";
/// The random part of a transfer key, in bits.
constexpr int transfer_key_bits = 2048;
constexpr const char* downgraded =
    "the sending device was read as version %s, in the older block form, but its transfer key "
    "says that it seals its blocks: what carries the transfer changed what the device answered";
constexpr const char* downgraded_handshake =
    "the sending device was read as version %s, in the older block form, but its handshake says "
    "that it seals its blocks: what carries the transfer changed what the device answered";
constexpr const char* downgraded_since =
    "the sending device was read as version %s, in the older block form, but it sealed its "
    "blocks for this transfer before: what carries the transfer changed what the device answered";

}  // namespace

// Has to match FileSource::files_digest, which streams the same set through write_file_set: a
// digest signed from one may be checked against the other.
crypto::Bytes file_set_digest(const FileSetInfo& files) {
  crypto::DigestWriter digest(file_set_digest_algorithm);
  digest.write_item(files);
  return digest.finish();
}

KeyStatementError::KeyStatementError(const std::string& message) : vimo::Error(message) {}

// Being a KeyStatementError too, it is also caught by handlers of that type, so one that treats it
// apart must come first.
DowngradeRefused::DowngradeRefused(const std::string& message) : KeyStatementError(message) {}

crypto::SecretKey sealing_transfer_key() {
  return crypto::SecretKey::generate_tagged(crypto::CipherAlgorithm::aes_256_cbc, transfer_key_bits,
                                            crypto::DigestAlgorithm::sha256, sealing_key_label);
}

bool promises_sealed_blocks(const crypto::SecretKey& key) { return key.tagged(sealing_key_label); }

// The version only fills in the message; the caller has already decided that it means the older
// form.
void refuse_downgrade(const crypto::SecretKey& key, const vimo::Version& version,
                      bool promised_before) {
  // Either sign is enough: an earlier promise refuses even a key without the tag.
  if (!promised_before && !promises_sealed_blocks(key)) return;
  const std::string message =
      vimo::format_string(promised_before ? downgraded_since : downgraded, version);
  VIMO_ERROR("%s", message);
  throw DowngradeRefused(message);
}

void refuse_downgraded_handshake(const vimo::Version& version) {
  const std::string message = vimo::format_string(downgraded_handshake, version);
  VIMO_ERROR("%s", message);
  throw DowngradeRefused(message);
}

vimo::Version sealed_blocks_version() { return vimo::Version(0, 10, 0); }
vimo::Version bare_block_frames_version() { return vimo::Version(0, 10, 1); }
vimo::Version sealed_files_version() { return vimo::Version(0, 10, 2); }

crypto::Bytes block_context(std::uint32_t file, std::uint64_t offset) {
  // 13 characters of text, 4 bytes of file number and 8 of offset make 25.
  crypto::Bytes context(static_cast<std::int64_t>(sizeof context_text - 1 + 4 + 8));
  unsigned char* p = context.data();
  for (std::size_t i = 0; i + 1 < sizeof context_text; ++i) *p++ = context_text[i];
  // Lowest byte first, whatever the machine's own order: file 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) *p++ = static_cast<unsigned char>(file >> (8 * i));
  for (int i = 0; i < 8; ++i) *p++ = static_cast<unsigned char>(offset >> (8 * i));
  return context;
}

crypto::Bytes sign_key_statement(const crypto::PrivateKey& own, const crypto::Bytes& sealed,
                                 const std::string& transaction_id, const FileSetInfo& files) {
  return sign_key_statement(own, sealed, transaction_id, file_set_digest(files));
}

crypto::Bytes sign_key_statement(const crypto::PrivateKey& own, const crypto::Bytes& sealed,
                                 const std::string& transaction_id,
                                 const crypto::Bytes& files_digest) {
  // The order and types of these four items must stay those of check_key_statement, or no
  // signature verifies.
  const crypto::Bytes signature =
      own.sign_object(std::string(statement_text), transaction_id, sealed, files_digest);
  return crypto::raw_form(sealed, signature);
}

crypto::Bytes check_key_statement(const crypto::Bytes& statement, const crypto::PublicKey& sender,
                                  const std::string& transaction_id, const FileSetInfo& files) {
  return check_key_statement(statement, sender, transaction_id, file_set_digest(files));
}

crypto::Bytes check_key_statement(const crypto::Bytes& statement, const crypto::PublicKey& sender,
                                  const std::string& transaction_id,
                                  const crypto::Bytes& files_digest) {
  crypto::Bytes sealed, signature;
  {
    const vimo::ReadOnlyWeakBuffer view(statement.data(), statement.size());
    vimo::InputBufferStream in(view);
    vimo::serialization::BinaryReader reader(in.stream, statement.size());
    reader.read_item(sealed);
    reader.read_item(signature);
  }
  // A statement made for another transaction or another set of files fails here, and its sealed
  // key is not returned.
  if (!sender.verify_object(signature, std::string(statement_text), transaction_id, sealed,
                            files_digest)) {
    VIMO_ERROR("%s", not_signed);
    throw KeyStatementError(not_signed);
  }
  return sealed;
}

std::string bytes_form_head(std::uint64_t size) {
  // The form ends with the 64-bit little-endian length before the bytes.
  static const std::string empty = crypto::raw_form(crypto::Bytes()).string();
  std::string head = empty.substr(0, empty.size() - 8);
  // A size of 300 is appended as 2C 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) head.push_back(static_cast<char>(size >> (8 * i)));
  return head;
}

// Takes no length, so the caller must supply as many bytes as bytes_form_head returns; none means
// that the tags before the length differ.
boost::optional<std::uint64_t> bytes_form_length(const unsigned char* head) {
  static const std::string tags = bytes_form_head(0).substr(0, bytes_form_head(0).size() - 8);
  if (std::memcmp(head, tags.data(), tags.size()) != 0) return boost::none;
  std::uint64_t length = 0;
  // Each byte is widened before its shift, which reaches 56 bits and would overflow an int.
  for (int i = 0; i < 8; ++i)
    length |= static_cast<std::uint64_t>(head[tags.size() + static_cast<std::size_t>(i)])
              << (8 * i);
  return length;
}

}  // namespace machine
}  // namespace engine
