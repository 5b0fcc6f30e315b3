#include "vorn-gui-qt/toolkit/text/plain_text.hh"

#include <algorithm>
#include <vector>

#include <QLabel>
#include <QStringList>
#include <QTextDocument>

#include "vorn-gui-qt/toolkit/text/texts.hh"

namespace vorn {
namespace plain_text {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

constexpr char16_t zero_width_non_joiner = 0x200C;
constexpr char16_t zero_width_joiner = 0x200D;
constexpr char32_t emoji_presentation = 0xFE0F;
constexpr char32_t first_skin_tone = 0x1F3FB;
constexpr char32_t last_skin_tone = 0x1F3FF;

/// Letters that draw nothing at all: a name of them would look empty.
constexpr char32_t blank_letters[] = {0x115F, 0x1160, 0x17B4, 0x17B5, 0x3164, 0xFFA0};

bool is_line_break(char32_t c) {
  return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_letter_or_mark(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

/// Scripts whose letters join, or form conjuncts, as a joiner says.
bool shaped_by_joiners(QChar::Script script) {
  switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Mandaic:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
      return true;
    default:
      return false;
  }
}

/// Whether the joiner `joiner` between `before` and `after` shapes what it
/// stands in (a Persian word, a Devanagari conjunct, an emoji family) and
/// so shows itself.
bool shapes(char32_t before, char16_t joiner, char32_t after) {
  const bool picture_after = QChar::category(after) == QChar::Symbol_Other;
  const bool picture_before = QChar::category(before) == QChar::Symbol_Other ||
                              before == emoji_presentation ||
                              (before >= first_skin_tone && before <= last_skin_tone);
  if (joiner == zero_width_joiner && picture_before && picture_after) return true;
  if (!is_letter_or_mark(before) || !is_letter_or_mark(after)) return false;
  const QChar::Script script = QChar::script(after);
  if (!shaped_by_joiners(script)) return false;
  const QChar::Script previous = QChar::script(before);
  return previous == script || previous == QChar::Script_Inherited;
}

/// Whether the character acts unseen: shown as its mark.
bool acts_unseen(char32_t c) {
  if (is_control(c)) return true;
  switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
      return true;
    default:
      break;
  }
  return std::find(std::begin(blank_letters), std::end(blank_letters), c) !=
         std::end(blank_letters);
}

QString mark_of(char32_t c) {
  return QString::fromLatin1(toolkit_texts::mark_pattern)
      .arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

/// The code points of `text`; a lone surrogate is one of its own.
std::vector<char32_t> code_points(const QString& text) {
  std::vector<char32_t> out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out.push_back(QChar::surrogateToUcs4(c, text.at(i + 1)));
      ++i;
    } else {
      out.push_back(c.unicode());
    }
  }
  return out;
}

/// A text as shown, made of pieces (a character, a mark, a space, a line
/// break) that a cut never splits.
struct Pieces {
  QString text;
  /// Where each piece begins in `text`.
  std::vector<qsizetype> starts;

  void add(const QString& piece) {
    starts.push_back(text.size());
    text.append(piece);
  }
  void add(char32_t c) {
    starts.push_back(text.size());
    if (QChar::requiresSurrogates(c)) {
      text.append(QChar(QChar::highSurrogate(c)));
      text.append(QChar(QChar::lowSurrogate(c)));
    } else {
      text.append(QChar(static_cast<char16_t>(c)));
    }
  }
};

Pieces pieces_of(const QString& text, Lines lines) {
  const std::vector<char32_t> points = code_points(text);
  Pieces shown;
  shown.text.reserve(text.size());
  shown.starts.reserve(points.size());
  const QString line_break = lines == Lines::one ? QStringLiteral(" ") : QStringLiteral("\n");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (is_line_break(c)) {
      if (c == u'\r' && i + 1 < points.size() && points[i + 1] == u'\n') ++i;
      shown.add(line_break);
    } else if (c == u'\t') {
      shown.add(QStringLiteral(" "));
    } else if ((c == zero_width_joiner || c == zero_width_non_joiner) && i > 0 &&
               i + 1 < points.size() &&
               shapes(points[i - 1], static_cast<char16_t>(c), points[i + 1])) {
      shown.add(c);
    } else if (acts_unseen(c)) {
      shown.add(mark_of(c));
    } else {
      shown.add(c);
    }
  }
  return shown;
}

/// The pieces' text within `length`: whole pieces of its start and its end.
QString shortened(const Pieces& shown, int length) {
  const qsizetype size = shown.text.size();
  if (size <= length) return shown.text;
  const qsizetype head_room = length - length / 2;
  const qsizetype tail_room = length / 2;
  // The last piece start within the room is where the head ends; the
  // first one at the tail's room is where the tail begins.
  auto after_head = std::upper_bound(shown.starts.begin(), shown.starts.end(), head_room);
  const qsizetype head_end = after_head == shown.starts.begin() ? 0 : *(after_head - 1);
  auto tail = std::lower_bound(shown.starts.begin(), shown.starts.end(), size - tail_room);
  const qsizetype tail_start = tail == shown.starts.end() ? size : *tail;
  return shown.text.left(head_end) + ellipsis + shown.text.mid(tail_start);
}

/// Whether the line could move what stands around it. Its controls show as
/// marks, so only a right-to-left character can: the words around a text in
/// the interface's left-to-right sentences stay in their place whatever
/// digits or neutrals stand at its edges.
bool needs_isolating(const QString& line) {
  for (char32_t c : code_points(line)) {
    switch (QChar::direction(c)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
        return true;
      default:
        break;
    }
  }
  return false;
}

QString isolated(const QString& line) {
  if (!needs_isolating(line)) return line;
  return QChar(first_strong_isolate) + line + QChar(pop_isolate);
}

bool opens_isolate(QChar c) {
  return c == QChar(first_strong_isolate) || c == QChar(left_to_right_isolate) ||
         c == QChar(right_to_left_isolate);
}

QString tip(const QString& shown) {
  if (shown.isEmpty()) return QString();
  // A tip shows as rich text only when it looks like markup, and its text is
  // also what assistive tools read: only such a text is escaped.
  if (!Qt::mightBeRichText(shown)) return shown;
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace

QString defused(const QString& text, Lines lines, int length) {
  const QString shown = shortened(pieces_of(text, lines), length);
  if (lines == Lines::one) return isolated(shown);
  QStringList kept = shown.split(QLatin1Char('\n'));
  for (QString& line : kept) line = isolated(line);
  return kept.join(QLatin1Char('\n'));
}

QString inline_text(const QString& text, int length) { return defused(text, Lines::one, length); }

QString block_text(const QString& text, int length) { return defused(text, Lines::kept, length); }

QString tool_tip(const QString& text) { return tip(block_text(text)); }

QString composed(const QString& text, int length) {
  if (text.size() <= length) return text;
  qsizetype head_end = length - length / 2;
  qsizetype tail_start = text.size() - length / 2;
  if (head_end > 0 && text.at(head_end - 1).isHighSurrogate()) --head_end;
  if (tail_start < text.size() && text.at(tail_start).isLowSurrogate()) ++tail_start;
  // An isolate the cut opens on one side is closed there, one it closes on
  // the other is opened again: nothing leaks into the words around it.
  QString head = text.left(head_end);
  int open = 0;
  for (QChar c : head) {
    if (opens_isolate(c))
      ++open;
    else if (c == QChar(pop_isolate) && open > 0)
      --open;
  }
  head.append(QString(open, QChar(pop_isolate)));
  QString tail = text.mid(tail_start);
  int depth = 0;
  int unopened = 0;
  for (QChar c : tail) {
    if (opens_isolate(c)) {
      ++depth;
    } else if (c == QChar(pop_isolate)) {
      if (depth == 0)
        ++unopened;
      else
        --depth;
    }
  }
  tail.prepend(QString(unopened, QChar(first_strong_isolate)));
  return head + ellipsis + tail;
}

QString composed_tip(const QString& text) { return tip(composed(text, max_tip_length)); }

void make_plain(QLabel* label) { label->setTextFormat(Qt::PlainText); }

}  // namespace plain_text
}  // namespace vorn
