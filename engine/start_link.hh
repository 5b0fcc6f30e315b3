#pragma once
// The start-up value of a link of the program's own scheme, as the engine
// reads it. The command line (vorn-gui-qt/app/texts.hh) takes the scheme and
// the start-up kind off the link and hands the rest to the engine:
//
//     tolvane://login/redeem:CODE            the engine redeems CODE
//     tolvane://login/open-without-action    nothing to do
//     tolvane://login/TEXT                   TEXT is kept as the start-up text

namespace engine {
namespace start_link {

/// A start-up value that names a code to redeem: the prefix, then the code
/// up to the first blank (7 characters).
constexpr const char* redeem_prefix = "redeem:";
/// The start-up value that asks for nothing (19 characters): the engine
/// keeps no start-up text for it.
constexpr const char* nothing = "open-without-action";

}  // namespace start_link
}  // namespace engine
