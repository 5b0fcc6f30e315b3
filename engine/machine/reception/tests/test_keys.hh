#pragma once
// The devices' keys in the transfer machines' tests, each made once per test
// program (an RSA pair takes a while), and what a receiver opens a sender's
// transfer key with.
#include <string>

#include "crypto/identity/key_pair.hh"
#include "engine/machine/reception/reception.hh"

namespace engine_test {

enum class Device { sender, receiver, stranger };

inline const crypto::KeyPair& device_keys(Device which) {
  const auto made = [] { return crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024); };
  switch (which) {
    case Device::sender: {
      static const crypto::KeyPair pair = made();
      return pair;
    }
    case Device::receiver: {
      static const crypto::KeyPair pair = made();
      return pair;
    }
    case Device::stranger:
      break;
  }
  static const crypto::KeyPair pair = made();
  return pair;
}

/// The receiver's keys for `transaction`: its own private key opens the
/// transfer key, and the sender's key is the one that signs it.
inline engine::machine::Reception::Keys opening_keys(const std::string& transaction) {
  return engine::machine::Reception::Keys{[](const crypto::Bytes& sealed) {
                                            return device_keys(Device::receiver)
                                                .private_key()
                                                .decrypt_object<crypto::SecretKey>(sealed);
                                          },
                                          [] { return device_keys(Device::sender).public_key(); },
                                          transaction};
}

}  // namespace engine_test
