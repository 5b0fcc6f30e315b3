/*
 * Chooses the words shown to a person for a failure. reason_for_person rethrows the exception and
 * lets its catch clauses decide between the exception's own message and a fixed text. Messages
 * that are passed on go through or_fallback, which keeps only what reads_for_person accepts, while
 * store errors go to store_reason. refused_elsewhere works apart from these, from a refusal's
 * cause.
 */
#include "engine/person_reasons.hh"

#include <new>
#include <stdexcept>
#include <system_error>

#include <boost/filesystem/exception.hpp>
#include <nlohmann/json.hpp>

#include "engine/error.hh"
#include "engine/limits.hh"
#include "engine/texts.hh"
#include "http/objectstore/errors.hh"
#include "server/records/transaction.hh"
#include "server/wire_names.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/json/error.hh"
#include "vimo/serialization/errors.hh"

namespace engine {

namespace {

std::string or_fallback(const std::string& text, const char* fallback) {
  return reads_for_person(text) ? text : std::string(fallback);
}

// What the store said, in its own words: its error code, else its status.
std::string store_reason(const objectstore::Error& e) {
  // The error's class picks the sentence, and its code or status fills the gap in it. A damaged
  // object has a fixed sentence and returns at once.
  const char* format = texts::reason_store_error;
  if (dynamic_cast<const objectstore::Forbidden*>(&e) ||
      dynamic_cast<const objectstore::CredentialsError*>(&e))
    format = texts::reason_store_refused;
  else if (dynamic_cast<const objectstore::NotFound*>(&e))
    format = texts::reason_store_missing;
  else if (dynamic_cast<const objectstore::IntegrityError*>(&e))
    return texts::reason_store_damaged;
  std::string said = e.code() ? *e.code() : std::string();
  // The status only stands in for a missing or empty code: a NotFound with status 404 and no code
  // is filled in as "HTTP 404". A code unfit for a person becomes "?", not the status.
  if (said.empty() && e.status()) said = vimo::format_string("HTTP %s", *e.status());
  if (said.empty() || !reads_for_person(said)) said = "?";
  return vimo::format_string(format, said);
}

}  // namespace

bool reads_for_person(const std::string& text) {
  // The size counts bytes, so text outside ASCII reaches the limit with fewer characters.
  if (text.empty() || text.size() > limits::reason_max) return false;
  if (text.find('\n') != std::string::npos || text.find("::") != std::string::npos) return false;
  return text.find("[json.exception") == std::string::npos;
}

std::string reason_for_person(std::exception_ptr error) noexcept {
  // An exception thrown inside a catch clause is not caught by its sibling clauses. This outer try
  // catches failures while building the text, which would otherwise end the process because the
  // function is noexcept.
  try {
    // Finds an exception only while one is being handled; elsewhere the pointer stays null and the
    // internal reason is returned.
    if (!error) error = std::current_exception();
    if (!error) return texts::reason_internal;
    // The first matching clause wins, so a clause for a base class must stay below those for
    // classes derived from it.
    try {
      std::rethrow_exception(error);
    } catch (const Error& e) {
      return or_fallback(e.what(), texts::reason_internal);
    } catch (const vimo::json::ParseError&) {
      return texts::reason_unreadable_data;
    } catch (const vimo::serialization::Error&) {
      return texts::reason_unreadable_data;
    } catch (const nlohmann::json::exception&) {
      return texts::reason_unreadable_data;
    } catch (const boost::filesystem::filesystem_error& e) {
      const std::string words = e.code().message();
      if (e.path1().empty()) return or_fallback(words, texts::reason_file_system);
      // The finished sentence is checked, path included: a path containing "::" or a line break
      // gives the fixed file system text.
      return or_fallback(vimo::format_string(texts::reason_file_format, e.path1().string(), words),
                         texts::reason_file_system);
    } catch (const std::system_error& e) {
      return or_fallback(e.code().message(), texts::reason_internal);
    } catch (const std::bad_alloc&) {
      return texts::reason_memory;
    } catch (const vimo::AssertError&) {
      return texts::reason_internal;
    } catch (const objectstore::RequestError& e) {
      // The cast gives null both for a missing cause and for one that is not a store error; either
      // way the store counts as unreachable.
      if (const auto* store = dynamic_cast<const objectstore::Error*>(e.inner().get()))
        return store_reason(*store);
      return texts::reason_store_unreachable;
    } catch (const objectstore::Error& e) {
      return store_reason(e);
    } catch (const objectstore::AnswerError&) {
      return texts::reason_store_unreadable;
    } catch (const vimo::Exception& e) {
      return or_fallback(e.what(), texts::reason_internal);
    } catch (...) {
      return texts::reason_internal;
    }
  } catch (...) {
    return texts::reason_internal;
  }
}

std::string refused_elsewhere(const server::Refusal& refusal) {
  if (refusal.cause == server::wire::text::refusal_no_room)
    return vimo::format_string(texts::refused_no_room_elsewhere, refusal.needed, refusal.free);
  if (refusal.cause == server::wire::text::refusal_unwritable)
    return texts::refused_unwritable_elsewhere;
  // Causes are compared exactly, so whatever differs from the two above ends here.
  return texts::refused_unusable_elsewhere;
}

}  // namespace engine
