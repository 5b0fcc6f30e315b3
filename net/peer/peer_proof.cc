/*
 * Makes and checks what the two ends of the handshake exchange: challenges, proofs signed over
 * them, and transfer tags. Signing and checking both go through proof_message, so the two ends
 * must agree on who is signer and who is verifier: a side that checks passes its own challenge as
 * the verifier's and the peer's as the signer's.
 */
#include "net/peer/peer_proof.hh"

#include "crypto/digest.hh"
#include "crypto/raw_form.hh"
#include "crypto/tagged_random.hh"
#include "net/limits.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.PeerProof");

namespace net {
namespace {
// Keeps these signatures apart from anything else the same key signs.
constexpr const char* proof_label = "tolvane peer handshake proof 1";
constexpr const char* tag_label = "tolvane peer transfer tag 1";
// What the challenge of a device that seals its blocks is tagged with, and
// how much of it is the tag: the other half stays random.
constexpr const char* sealing_label = "tolvane peer seals blocks 1";
// The division rounds down, so an odd size leaves the extra byte random: 33 bytes would give 16 of
// tag and 17 random.
constexpr std::size_t sealing_tag_bytes = limits::peer_challenge_bytes / 2;
}  // namespace

crypto::Bytes make_challenge() {
  return crypto::tagged_random(limits::peer_challenge_bytes - sealing_tag_bytes, sealing_tag_bytes,
                               sealing_label);
}

bool promises_sealed_blocks(const crypto::Bytes& challenge) {
  // The size is tested first, so carries_tag only sees a challenge of the full length.
  return challenge.size() == limits::peer_challenge_bytes &&
         crypto::carries_tag(challenge, sealing_tag_bytes, sealing_label);
}

crypto::Bytes proof_message(const crypto::Bytes& verifier_challenge,
                            const crypto::Bytes& signer_challenge, const crypto::KeyRecord& signer,
                            const crypto::KeyRecord& verifier) {
  // The order of these fields is part of the protocol: a device that builds them differently fails
  // every proof of its peers.
  return crypto::raw_form(std::string(proof_label), verifier_challenge, signer_challenge,
                          signer.first(), signer.public_key(), verifier.first(),
                          verifier.public_key());
}

crypto::Bytes sign_proof(const crypto::PrivateKey& key, const crypto::Bytes& verifier_challenge,
                         const crypto::Bytes& signer_challenge, const crypto::KeyRecord& signer,
                         const crypto::KeyRecord& verifier) {
  return key.sign(proof_message(verifier_challenge, signer_challenge, signer, verifier));
}

bool check_proof(const crypto::Bytes& proof, const crypto::Bytes& verifier_challenge,
                 const crypto::Bytes& signer_challenge, const crypto::KeyRecord& signer,
                 const crypto::KeyRecord& verifier) {
  // A side that refuses its peer sends an empty proof, which ends here without reaching verify.
  if (proof.empty() || signer.public_key().empty()) return false;
  try {
    return signer.public_key().verify(
        proof, proof_message(verifier_challenge, signer_challenge, signer, verifier));
  } catch (const vimo::Exception&) {
    VIMO_LOG(3, "the proof of %s cannot be checked: %s", signer, vimo::exception_string());
    // A proof that cannot be checked counts as a wrong one, so the handshake can still answer with
    // a refusal.
    return false;
  }
}

crypto::Bytes transfer_tag(const std::string& transfer, const crypto::Bytes& sender_challenge,
                           const crypto::Bytes& receiver_challenge) {
  const crypto::Bytes message =
      crypto::raw_form(std::string(tag_label), transfer, sender_challenge, receiver_challenge);
  return crypto::hash(message, crypto::DigestAlgorithm::sha256);
}

bool same_signed_fields(const crypto::KeyRecord& a, const crypto::KeyRecord& b) {
  return a.first() == b.first() && a.public_key() == b.public_key();
}

}  // namespace net
