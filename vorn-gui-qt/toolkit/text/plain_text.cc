#include "vorn-gui-qt/toolkit/text/plain_text.hh"

#include <QLabel>
#include <QStringList>
#include <QTextDocument>

namespace vorn {
namespace plain_text {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

bool is_isolate_opener(char16_t c) {
  return c == left_to_right_isolate || c == right_to_left_isolate || c == first_strong_isolate;
}

bool is_bidi_control(char16_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

bool needs_isolating(const QString& text) {
  for (QChar c : text) {
    if (is_bidi_control(c.unicode())) return true;
    switch (c.direction()) {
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

bool is_break_or_control(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

QString isolated(const QString& text) {
  if (!needs_isolating(text)) return text;
  QString out;
  out.reserve(text.size() + 4);
  out.append(QChar(first_strong_isolate));
  int open = 0;
  for (QChar c : text) {
    if (is_isolate_opener(c.unicode())) {
      ++open;
    } else if (c.unicode() == pop_isolate) {
      // A closer with nothing of its own to close would close the wrap.
      if (open == 0) continue;
      --open;
    }
    out.append(c);
  }
  for (; open > 0; --open) out.append(QChar(pop_isolate));
  out.append(QChar(pop_isolate));
  return out;
}

QString one_line(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) continue;
    out.append(is_break_or_control(c) ? QChar(u' ') : text.at(i));
  }
  return out;
}

QString shortened(const QString& text, int length) {
  if (text.size() <= length) return text;
  qsizetype head = length - length / 2;
  qsizetype tail_start = text.size() - length / 2;
  if (head > 0 && text.at(head - 1).isHighSurrogate()) --head;
  if (tail_start < text.size() && text.at(tail_start).isLowSurrogate()) ++tail_start;
  return text.left(head) + ellipsis + text.mid(tail_start);
}

QString inline_text(const QString& text, int length) {
  return isolated(shortened(one_line(text), length));
}

QString block_text(const QString& text, int length) {
  QString kept = shortened(text, length);
  kept.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = kept.split(QLatin1Char('\n'));
  for (QString& line : lines) line = isolated(one_line(line));
  return lines.join(QLatin1Char('\n'));
}

QString tool_tip(const QString& text) {
  if (text.isEmpty()) return QString();
  const QString kept = block_text(text);
  // A tip shows as rich text only when it looks like markup, and its text is
  // also what assistive tools read: only such a text is escaped.
  if (!Qt::mightBeRichText(kept)) return kept;
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + kept.toHtmlEscaped() +
         QStringLiteral("</p>");
}

void make_plain(QLabel* label) { label->setTextFormat(Qt::PlainText); }

}  // namespace plain_text
}  // namespace vorn
