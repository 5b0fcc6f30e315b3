#pragma once
// The toolkit's texts shown to the user.

namespace vorn {
namespace toolkit_texts {

/// The name on the signed-in user's own row in the recipient search.
constexpr const char* self_name = "Myself";
/// The two lines of the row shown when a search finds nobody.
constexpr const char* no_results_upper = "Nobody goes by that name.";
constexpr const char* no_results_lower = "Try an e-mail address";

}  // namespace toolkit_texts
}  // namespace vorn
