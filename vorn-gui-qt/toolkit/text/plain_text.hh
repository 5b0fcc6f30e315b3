#pragma once
// Texts that come from outside (people's and devices' names, file names,
// messages, link titles, server texts) made safe to show: never markup,
// never a character that reorders or hides text, never a line break where
// one line stands, never a length that pushes a window's buttons off the
// screen.
//
// `defused` is the one rule; every place that shows an outside text passes
// it through `inline_text` (one line) or `block_text` (lines kept), which
// are `defused` in its two forms, or through `tool_tip`. A sentence of the
// interface's own words composed around such texts is bounded with
// `composed`, never defused again (that would show the isolates it put in
// as marks).

#include <QString>

class QLabel;

namespace vorn {
namespace plain_text {

/// The bidirectional controls the helpers hold outside texts in (isolates),
/// and the override they guard against.
constexpr char16_t left_to_right_isolate = 0x2066;
constexpr char16_t right_to_left_isolate = 0x2067;
constexpr char16_t first_strong_isolate = 0x2068;
constexpr char16_t pop_isolate = 0x2069;
constexpr char16_t right_to_left_override = 0x202E;

/// The most characters of one outside text as shown (marks counted whole);
/// a longer one keeps its start and end around an ellipsis.
constexpr int max_shown_length = 160;
/// The most characters of a tool tip, and of an outside text of several
/// lines.
constexpr int max_tip_length = 2000;

/// Whether line breaks of an outside text stay line breaks.
enum class Lines {
  /// One line: every line or paragraph break is a space (a CR LF pair one).
  one,
  /// The text's lines are kept (a CR LF pair is one break), each isolated
  /// on its own.
  kept,
};

/// `text` from outside made safe to show as plain text:
/// - every bidirectional control (U+202A to U+202E, U+2066 to U+2069,
///   U+200E, U+200F, U+061C), every other invisible format character
///   (Unicode category Cf: U+200B, U+2060 to U+2064, U+FEFF, the soft
///   hyphen, tags, ...), the letters that draw nothing (the Hangul fillers,
///   U+17B4, U+17B5), every control character but a line break, and a lone
///   surrogate is shown as its mark (`toolkit_texts::mark_pattern`); a tab is a space. The
///   joiners U+200C and U+200D stay where they shape a word (between two
///   letters of a script whose letters join or form conjuncts: Arabic,
///   Devanagari, ...) or an emoji sequence: there they show, and hide
///   nothing;
/// - line breaks as `lines` says;
/// - at most `length` characters: a longer text keeps its start and its end
///   around "…" (a mark or a surrogate pair never cut);
/// - held in a first-strong isolate (U+2068 … U+2069) when it holds a
///   right-to-left character (its controls shown as marks, the only kind
///   that could move the words around it).
QString defused(const QString& text, Lines lines, int length);

/// An outside text for a one-line place, or for a place in a sentence.
QString inline_text(const QString& text, int length = max_shown_length);

/// An outside text for a place that may wrap (a popup's body, a tip).
QString block_text(const QString& text, int length = max_tip_length);

/// A tool tip that shows the outside text `text` (lines kept) as it stands:
/// tool tips take text that looks like markup as rich text, so such a text
/// is escaped and wrapped in a paragraph that keeps its line breaks. An
/// empty text gives an empty tip (none shown).
QString tool_tip(const QString& text);

/// A text of the interface's own words and outside texts already defused,
/// bounded to `length` characters like an outside text (its start and end
/// around "…"), with the isolates a cut splits closed again on each side.
QString composed(const QString& text, int length);

/// A tool tip of such a composed text, bounded to `max_tip_length`.
QString composed_tip(const QString& text);

/// Makes `label` draw its text as plain text, never as markup.
void make_plain(QLabel* label);

}  // namespace plain_text
}  // namespace vorn
