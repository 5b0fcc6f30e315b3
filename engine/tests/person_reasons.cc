/*
 * Checks the text that reason_for_person gives for the exception being handled. Each row of a
 * table pairs a function that raises with the text expected for it, and reason_of runs the
 * function and asks for the reason. Errors worded for people keep their words, while internals
 * give way to fixed texts.
 */
#include "engine/person_reasons.hh"

#include <functional>
#include <new>
#include <sstream>

#include <gtest/gtest.h>
#include <boost/filesystem/exception.hpp>
#include <nlohmann/json.hpp>

#include "engine/error.hh"
#include "engine/texts.hh"
#include "http/objectstore/errors.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/json/json.hh"

namespace {

// The reason is asked for inside the handler because reason_for_person takes no argument and needs
// the current exception, which is gone once the handler ends. A row that raises nothing gets a
// text of its own and fails its comparison.
std::string reason_of(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return engine::reason_for_person();
  }
  return "nothing raised";
}

// What a person reads for each kind of failure: never a library's code, a
// type name or a trace.
TEST(PersonReasons, LibraryInternalsGiveWayToAReadableText) {
  struct Row {
    const char* what;
    std::function<void()> raise;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"the engine's own", [] { throw engine::Refused("/x does not exist", -20); },
       "/x does not exist"},
      {"nlohmann parse",
       [] {
         const auto parsed = nlohmann::json::parse("{nope");
         (void)parsed;
       },
       engine::texts::reason_unreadable_data},
      {"nlohmann type", [] { (void)nlohmann::json(nullptr).get<std::string>(); },
       engine::texts::reason_unreadable_data},
      {"our JSON reader",
       [] {
         std::istringstream in("[1, 2");
         (void)vimo::json::read(in);
       },
       engine::texts::reason_unreadable_data},
      {"a file",
       [] {
         // The path and the system's message stay; the name of the library function is dropped.
         throw boost::filesystem::filesystem_error(
             "boost::filesystem::status", "/home/ada/x",
             boost::system::error_code(EACCES, boost::system::system_category()));
       },
       "/home/ada/x: Permission denied"},
      {"an assertion", [] { VIMO_ASSERT(1 == 2); }, engine::texts::reason_internal},
      {"a type name", [] { throw vimo::Error("cannot read a server::DataNode"); },
       engine::texts::reason_internal},
      {"a trace", [] { throw vimo::Error("failed\n#0 0x4011 in main"); },
       engine::texts::reason_internal},
      {"the store's refusal",
       [] {
         // The reason is built from the nested refusal: its code AccessDenied is kept, while the
         // XML body, the operation and the object name do not appear.
         throw objectstore::RequestError(
             "multipart initiation", "links/x/a.bin", 3,
             std::make_unique<objectstore::Forbidden>("<Error>\n<Code>AccessDenied</Code>", 403,
                                                      std::string("AccessDenied")));
       },
       "the storage refused the request (AccessDenied)"},
      {"memory", [] { throw std::bad_alloc(); }, engine::texts::reason_memory},
      {"anything", [] { throw 42; }, engine::texts::reason_internal},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(reason_of(row.raise), row.reason);
  }
}

}  // namespace
