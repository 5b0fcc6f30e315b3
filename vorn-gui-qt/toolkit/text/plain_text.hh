#pragma once
// Texts that come from outside (people's and devices' names, file names,
// messages, link titles, server texts) made safe to show: never markup,
// never a reordered sentence, never a line break where one line stands,
// never a height that pushes a window's buttons off the screen.

#include <QString>

class QLabel;

namespace vorn {
namespace plain_text {

/// The bidirectional controls the helpers below hold outside texts in
/// (isolates), and the override they guard against.
constexpr char16_t left_to_right_isolate = 0x2066;
constexpr char16_t right_to_left_isolate = 0x2067;
constexpr char16_t first_strong_isolate = 0x2068;
constexpr char16_t pop_isolate = 0x2069;
constexpr char16_t right_to_left_override = 0x202E;

/// The most characters of one outside text composed into a sentence or a
/// tool tip; a longer one keeps its start and end around an ellipsis.
constexpr int max_shown_length = 160;
/// The most characters of a tool tip made of several outside texts.
constexpr int max_tip_length = 2000;

/// `text` with its bidirectional controls held inside it: wrapped in a
/// first-strong isolate when it holds a control or a right-to-left
/// character, with its unclosed isolates closed and its stray closers
/// dropped, so nothing in it reorders the text around it.
QString isolated(const QString& text);

/// `text` on one line: every line or paragraph break, tab and other control
/// character becomes a space (a CR LF pair one space).
QString one_line(const QString& text);

/// `text` cut to at most `length` characters (not counting the ellipsis):
/// its start and its end around "…". A surrogate pair is never split.
QString shortened(const QString& text, int length = max_shown_length);

/// An outside text for a one-line place, or for a place in a sentence:
/// one line, shortened, isolated.
QString inline_text(const QString& text, int length = max_shown_length);

/// An outside text for a place that may wrap (a popup's body): its lines
/// kept, each isolated, the whole shortened to `length`.
QString block_text(const QString& text, int length = max_tip_length);

/// A tool tip that shows `text` as it stands: tool tips take text that
/// looks like markup as rich text, so the text is escaped and wrapped in a
/// paragraph that keeps its line breaks; it is shortened to
/// `max_tip_length`. An empty text gives an empty tip (none shown).
QString tool_tip(const QString& text);

/// Makes `label` draw its text as plain text, never as markup.
void make_plain(QLabel* label);

}  // namespace plain_text
}  // namespace vorn
