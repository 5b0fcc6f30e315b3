#pragma once
// Blocks authenticated from the sending device to the receiving one: the
// key mode of senders from 0.10.0 on, on the direct roads and in the
// stored copy alike.
//
// The sender hands out its transfer key sealed for the recipient's public
// key, together with its signature over that sealed key, the transaction
// and the file set; every block travels sealed with AES-256-GCM under a key
// derived from the transfer key, bound to its file and offset. Whoever
// carries the bytes (the network, a relay, the store) can neither change a
// block, move it to another place, nor put another key or file list in.
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "crypto/algorithms.hh"
#include "crypto/bytes.hh"
#include "crypto/ciphers/secret_key.hh"
#include "crypto/keys/private_key.hh"
#include "crypto/keys/public_key.hh"
#include "engine/machine/blocks/block_source.hh"
#include "vimo/core/exception.hh"
#include "vimo/ids/version.hh"

namespace engine {
namespace machine {

/// The first sender version that seals its blocks this way.
vimo::Version sealed_blocks_version();
/// The first sender version that can send sealed blocks in frames without
/// a digest (net::PeerProcedures::read_sealed_bare).
vimo::Version bare_block_frames_version();
/// The first sender version that answers the blocks of several files in
/// one call (net::PeerProcedures::read_sealed_files).
vimo::Version sealed_files_version();

/// The bytes a sealed block is bound to: its file and offset.
crypto::Bytes block_context(std::uint32_t file, std::uint64_t offset);

/// KeyStatementError is a sealed transfer key whose signature does not
/// hold: not the sender's, or not for this transaction and these files.
class KeyStatementError : public vimo::Error {
 public:
  explicit KeyStatementError(const std::string& message);
};

/// DowngradeRefused is a sender read in the older block form (an older
/// version answered, or a stored copy of the older kind) whose transfer
/// key says that its blocks are sealed: whatever carried the bytes made
/// the sender look older than it is. Nothing is read under that key.
class DowngradeRefused : public KeyStatementError {
 public:
  explicit DowngradeRefused(const std::string& message);
};

/// A fresh transfer key of a sender that seals its blocks: the key itself
/// says so to the recipient that opens it (crypto::SecretKey::tagged), in
/// the older form too, and the saying goes with any change of its bytes.
crypto::SecretKey sealing_transfer_key();
/// Whether `key` is one sealing_transfer_key made: its sender promised
/// sealed blocks and is read no other way.
bool promises_sealed_blocks(const crypto::SecretKey& key);
/// Raises DowngradeRefused when `key`, opened from a sender read in the
/// older form at `version`, promises sealed blocks, or when the sender
/// signed a sealed key for the same reception before (`promised_before`).
void refuse_downgrade(const crypto::SecretKey& key, const vimo::Version& version,
                      bool promised_before);
/// Raises DowngradeRefused for a sender read in the older form at
/// `version` whose handshake said that it seals its blocks
/// (BlockSource::promises_sealed_blocks): nothing is read from it, not even
/// its key, which whatever carries the bytes may have put in.
void refuse_downgraded_handshake(const vimo::Version& version);

/// The sender's statement: `sealed` (the transfer key sealed for the
/// recipient) signed with `own` for the transaction and the file set.
crypto::Bytes sign_key_statement(const crypto::PrivateKey& own, const crypto::Bytes& sealed,
                                 const std::string& transaction_id, const FileSetInfo& files);
/// The same for the file set's digest (file_set_digest), for a sender
/// that digests a large set from where it keeps it.
crypto::Bytes sign_key_statement(const crypto::PrivateKey& own, const crypto::Bytes& sealed,
                                 const std::string& transaction_id,
                                 const crypto::Bytes& files_digest);
/// The sealed transfer key of a statement, once its signature is checked
/// against the sender's key for the transaction and the file set the
/// receiver agreed on. Raises KeyStatementError (and the binary reader's
/// errors for a statement that is not one).
crypto::Bytes check_key_statement(const crypto::Bytes& statement, const crypto::PublicKey& sender,
                                  const std::string& transaction_id, const FileSetInfo& files);
/// The same against the file set's digest (file_set_digest), for a
/// receiver that keeps no copy of a large set.
crypto::Bytes check_key_statement(const crypto::Bytes& statement, const crypto::PublicKey& sender,
                                  const std::string& transaction_id,
                                  const crypto::Bytes& files_digest);
/// The digest of a file set that a statement signs: of its raw form,
/// taken as the form is written, without the form in memory.
crypto::Bytes file_set_digest(const FileSetInfo& files);
/// The digest algorithm of file_set_digest, for a digest of the same form
/// written from elsewhere (crypto::DigestWriter).
constexpr crypto::DigestAlgorithm file_set_digest_algorithm = crypto::DigestAlgorithm::sha256;

/// The leading bytes of the binary form of a crypto::Bytes of `size`
/// bytes (its tags and length): what comes before the bytes themselves.
std::string bytes_form_head(std::uint64_t size);
/// The length a head of that form at `head` (bytes_form_head(0).size()
/// bytes) announces, or none when its tags are not those of the form.
boost::optional<std::uint64_t> bytes_form_length(const unsigned char* head);

}  // namespace machine
}  // namespace engine
