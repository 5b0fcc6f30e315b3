#pragma once
// The texts of a link of the program's own address scheme, as the command
// line takes it apart and as the engine reads its start-up value: one table,
// so that the two agree.
//
//     tolvane://engine-code/redeem:CODE      the engine redeems CODE
//     tolvane://engine-code/open-without-action   nothing to do
//     tolvane://forwarded:/TEXT               TEXT goes to the running instance
//
// The command line removes the scheme, then a kind: what follows the
// start-up kind is the start-up value handed to the engine.

namespace engine {
namespace start_link {

/// The program's address scheme (10 characters).
constexpr const char* scheme = "tolvane://";
/// The kind of a value for the running instance (11 characters).
constexpr const char* forwarded_kind = "forwarded:/";
/// The kind of a start-up value for the engine (12 characters).
constexpr const char* startup_kind = "engine-code/";
/// A start-up value that names a code to redeem: the prefix, then the code
/// up to the first blank (7 characters).
constexpr const char* redeem_prefix = "redeem:";
/// The start-up value that asks for nothing (19 characters): the engine
/// keeps no start-up text for it.
constexpr const char* nothing = "open-without-action";

}  // namespace start_link
}  // namespace engine
