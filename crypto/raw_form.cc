/*
 * Hands a FormatError's message on to the binary format's error base.
 */
#include "crypto/raw_form.hh"

namespace crypto {

FormatError::FormatError(const std::string& message)
    : vimo::serialization::BinaryFormatError(message) {}

}  // namespace crypto
