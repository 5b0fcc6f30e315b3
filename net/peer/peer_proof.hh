#pragma once
// Proof of possession in the peer handshake: each side signs the other's
// fresh challenge with the private key of the public key in its record.
#include <string>

#include "crypto/bytes.hh"
#include "crypto/identity/key_record.hh"
#include "crypto/keys/private_key.hh"

namespace net {

/// A fresh challenge of limits::peer_challenge_bytes bytes: random bytes
/// tagged (crypto::tagged_random) to say that this device seals the blocks
/// it sends. The other side takes it as random, as an older device's is;
/// the proof signs it with the rest, so nobody can take the saying away.
crypto::Bytes make_challenge();

/// Whether `challenge` is one make_challenge made: a device whose proof
/// covers it seals its blocks, whatever version is answered for it later.
bool promises_sealed_blocks(const crypto::Bytes& challenge);

/// What a signer signs to prove it holds the key of `signer`'s record: a
/// fixed label, the verifier's challenge, the signer's own challenge and
/// the signed fields (first text, public key) of both records, the
/// signer's first. Bound to both records and both challenges, so a proof
/// is good for this one exchange between these two records only.
crypto::Bytes proof_message(const crypto::Bytes& verifier_challenge,
                            const crypto::Bytes& signer_challenge, const crypto::KeyRecord& signer,
                            const crypto::KeyRecord& verifier);

/// The proof `key` gives for `signer`'s record (see proof_message).
crypto::Bytes sign_proof(const crypto::PrivateKey& key, const crypto::Bytes& verifier_challenge,
                         const crypto::Bytes& signer_challenge, const crypto::KeyRecord& signer,
                         const crypto::KeyRecord& verifier);

/// Whether `proof` is a signature by the key of `signer`'s record over the
/// message above; a malformed proof or record is false, never an error.
bool check_proof(const crypto::Bytes& proof, const crypto::Bytes& verifier_challenge,
                 const crypto::Bytes& signer_challenge, const crypto::KeyRecord& signer,
                 const crypto::KeyRecord& verifier);

/// The tag a side sends for `transfer`, the transfer it made or accepts the
/// connection for: a digest of a fixed label, the transfer and both
/// challenges, the sender's first. Fresh for each exchange, so it tells the
/// other side which transfer is meant without naming it to anyone else.
crypto::Bytes transfer_tag(const std::string& transfer, const crypto::Bytes& sender_challenge,
                           const crypto::Bytes& receiver_challenge);

/// Whether two records carry the same signed fields (first text and public
/// key): the second text and the signature's bytes take no part, so a
/// record cannot pass for another peer by changing what nobody signed.
bool same_signed_fields(const crypto::KeyRecord& a, const crypto::KeyRecord& b);

/// SignedFieldsEqual compares key records with same_signed_fields; with
/// crypto::KeyHash (which hashes the same fields) it keys the peer
/// server's registries.
struct SignedFieldsEqual {
  bool operator()(const crypto::KeyRecord& a, const crypto::KeyRecord& b) const {
    return same_signed_fields(a, b);
  }
};

}  // namespace net
