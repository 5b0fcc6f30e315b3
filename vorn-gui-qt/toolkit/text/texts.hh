#pragma once
// The toolkit's texts shown to the user.

namespace vorn {
namespace toolkit_texts {

/// The name on the signed-in user's own row in the recipient search.
constexpr const char* self_name = "Myself";
/// A recipient row's toggle for assistive tools: %1 the name shown; its
/// description says whether the recipient is chosen.
constexpr const char* choose_name = "Choose %1";
constexpr const char* chosen = "Chosen";
constexpr const char* not_chosen = "Not chosen";
/// The two lines of the row shown when a search finds nobody.
constexpr const char* no_results_upper = "Nobody goes by that name.";
constexpr const char* no_results_lower = "Try an e-mail address";
/// What stands for a character of an outside text that would otherwise act
/// unseen (a bidirectional control, an invisible format character, a
/// control character): %1 its code point, four to six hexadecimal digits
/// ("<U+202E>").
constexpr const char* mark_pattern = "<U+%1>";

}  // namespace toolkit_texts
}  // namespace vorn
