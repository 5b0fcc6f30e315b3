/*
 * Carries a transfer through an object store, as one manifest object and one object per chunk. The
 * sending constructor checks and uploads the manifest before put() can be called, so a receiver
 * may find the manifest while chunks are still absent. The receiving constructor looks for the
 * manifest under both names, decodes it and checks it, and get() then fetches chunks by file and
 * offset. Both sides must build the same names. An object that does not exist becomes
 * DataUnavailable, while other store errors keep their type.
 */
#include "engine/transfer/cloud_buffer.hh"

#include <ostream>
#include <sstream>

#include <boost/any.hpp>

#include "crypto/raw_form.hh"
#include "engine/transfer/limits.hh"
#include "http/objectstore/errors.hh"
#include "vimo/base64.hh"
#include "vimo/json/json.hh"
#include "vimo/log.hh"
#include "vimo/serialization/binary/standard_forms.hh"

VIMO_LOG_COMPONENT("engine.transfer.CloudBuffer");

namespace engine {
namespace transfer {

namespace {
// The object names and member names are shared by sender and receiver; a change on one side alone
// leaves the other without a manifest or with a missing member.
constexpr const char* manifest = "_manifest_v1";
constexpr const char* sealed_manifest = "_manifest_v2";
constexpr const char* count_member = "count";
constexpr const char* size_member = "full_size";
constexpr const char* list_member = "files";
constexpr const char* key_member = "key_data";
constexpr char separator = '_';
constexpr const char* not_an_object = "the transfer manifest is not a JSON object";
constexpr const char* missing_member = "the transfer manifest lacks a usable %s";

// Whether the error held by `error` says that the object does not exist.
bool missing(const std::exception_ptr& error) {
  // Rethrowing is how the type of a held exception is found. The store's answer may come as
  // NotFound itself or wrapped inside a RequestError, so both shapes are tested.
  try {
    std::rethrow_exception(error);
  } catch (const objectstore::NotFound&) {
    return true;
  } catch (const objectstore::RequestError& e) {
    return dynamic_cast<const objectstore::NotFound*>(e.inner().get()) != nullptr;
  } catch (...) {
    return false;
  }
}

// The base64 text of `value`'s raw form.
template <class T>
std::string base64_of(const T& value) {
  return vimo::base64::encode(crypto::BytesView(crypto::raw_form(value))).string();
}

// Reads `value` from the base64 text of its raw form.
template <class T>
void from_base64(const std::string& text, T& value) {
  crypto::read_raw(vimo::base64::decode(vimo::ReadOnlyWeakBuffer(text)), value);
}

template <class T>
const T& member(const vimo::json::Object& root, const char* name) {
  auto found = root.find(name);
  // The pointer form of any_cast gives null for a value of another type instead of throwing, so an
  // absent member and a mistyped one end in the same error.
  const T* value = found == root.end() ? nullptr : boost::any_cast<T>(&found->second);
  if (!value) throw vimo::Error(vimo::format_string(missing_member, name));
  return *value;
}

// JSON integers are read as signed here, so the sign is tested before the cast: 3 stays 3, while
// -1 would turn into 18446744073709551615 and is refused.
std::uint64_t unsigned_member(const vimo::json::Object& root, const char* name) {
  const std::int64_t value = member<std::int64_t>(root, name);
  if (value < 0) throw vimo::Error(vimo::format_string(missing_member, name));
  return static_cast<std::uint64_t>(value);
}
}  // namespace

const char* CloudBuffer::manifest_name(bool sealed_blocks) {
  return sealed_blocks ? sealed_manifest : manifest;
}

CloudBuffer::CloudBuffer(std::unique_ptr<objectstore::Client> client,
                         const std::string& transaction_id, const ErrorCallback& callback,
                         std::uint64_t count, std::uint64_t full_size, const FileList& files,
                         const crypto::Bytes& key, bool sealed_blocks)
    : TransferBuffer(transaction_id),
      count_(count),
      full_size_(full_size),
      files_(files),
      key_(key),
      client_(std::move(client)) {
  // Installed before the first request, so that a failing manifest upload is reported too.
  client_->on_error = callback;
  // The flag belongs to the base class and so cannot stand in the initialiser list.
  sealed_blocks_ = sealed_blocks;
  check_manifest_files(files_, count_, full_size_);
  std::map<std::string, boost::any> root;
  root[count_member] = count_;
  root[size_member] = full_size_;
  // The list and the key are binary, so they travel as base64 text inside the JSON; the receiving
  // constructor undoes this with from_base64().
  root[list_member] = base64_of(files_);
  root[key_member] = base64_of(key_);
  const std::string text = vimo::json::write_string(root);
  VIMO_LOG(2, "%s: uploading the manifest (%s bytes)", *this, text.size());
  client_->put_object(crypto::BytesView(text), manifest_name(sealed_blocks_), {}, false);
}

CloudBuffer::CloudBuffer(std::unique_ptr<objectstore::Client> client,
                         const std::string& transaction_id, const ErrorCallback& callback)
    : TransferBuffer(transaction_id), client_(std::move(client)) {
  vimo::Buffer text;
  for (const bool sealed : {true, false}) {
    // An older sender's copy has no manifest of sealed blocks: looking
    // for one first is no failure to report; other failures are.
    client_->on_error = callback;
    // Set anew on each round: the filter applies only to the first name, and the second round
    // starts with the plain callback again.
    if (sealed && callback)
      client_->on_error = [callback](const objectstore::RequestError& e, bool retry) {
        if (dynamic_cast<const objectstore::NotFound*>(e.inner().get()) == nullptr)
          callback(e, retry);
      };
    try {
      text = client_->get_object(manifest_name(sealed));
      sealed_blocks_ = sealed;
      // The filter was meant for the lookup alone. From here on a missing chunk is reported like
      // any other failure.
      client_->on_error = callback;
      break;
    } catch (const vimo::Exception&) {
      // Only a missing object leads to the second name. Falling back after, say, a network failure
      // could take a sealed buffer for one without a manifest.
      if (!missing(std::current_exception())) throw;
      if (sealed) continue;
      VIMO_LOG(1, "%s: no manifest in the store", *this);
      throw DataUnavailable();
    }
  }
  // Bounds what is parsed and decoded; the object itself has been downloaded by now.
  if (text.size() > limits::manifest_bytes) throw vimo::Error(not_an_object);
  std::istringstream in(text.string());
  const boost::any tree = vimo::json::read(in);
  const auto* root = boost::any_cast<vimo::json::Object>(&tree);
  if (!root) throw vimo::Error(not_an_object);
  count_ = unsigned_member(*root, count_member);
  full_size_ = unsigned_member(*root, size_member);
  from_base64(member<std::string>(*root, list_member), files_);
  from_base64(member<std::string>(*root, key_member), key_);
  // All three values come from the sender, so they are checked together before the constructor
  // completes and anyone can use them.
  check_manifest_files(files_, count_, full_size_);
}

CloudBuffer::~CloudBuffer() = default;

void CloudBuffer::put(std::uint32_t file, std::uint64_t offset, std::uint64_t,
                      const vimo::ReadOnlyWeakBuffer& data) {
  VIMO_LOG(3, "%s: put file %s, offset %s, %s bytes", *this, file, offset, data.size());
  check_address(file, offset);
  try {
    // The name alone places the chunk: file 0 at offset 1048576 is "0_00000000000001048576". The
    // size argument is not used, as the data knows its own length.
    client_->put_object(crypto::BytesView(data.data(), data.size()),
                        chunk_name(file, offset, separator), {}, false);
  } catch (const objectstore::RequestError& e) {
    VIMO_ERROR("%s: chunk upload failed: %s", *this, e.what());
    throw;
  }
}

vimo::Buffer CloudBuffer::get(std::uint32_t file, std::uint64_t offset) {
  VIMO_LOG(3, "%s: get file %s, offset %s", *this, file, offset);
  check_address(file, offset);
  try {
    return client_->get_object(chunk_name(file, offset, separator));
  } catch (const objectstore::IntegrityError&) {
    // Caught first so that damaged data passes on as it is and is neither logged as a failed
    // download nor tested for absence.
    throw;
  } catch (const vimo::Exception& e) {
    // The exception is still being handled here, so current_exception() is the store's error with
    // its full type.
    if (missing(std::current_exception())) {
      VIMO_LOG(1, "%s: no chunk at file %s, offset %s", *this, file, offset);
      throw DataUnavailable();
    }
    VIMO_ERROR("%s: chunk download failed: %s", *this, e.what());
    throw;
  }
}

void CloudBuffer::print(std::ostream& out) const {
  out << "object-store transfer buffer (" << transaction_id() << ")";
}

}  // namespace transfer
}  // namespace engine
