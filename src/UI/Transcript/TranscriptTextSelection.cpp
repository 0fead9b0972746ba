/*
 * Holds a text selection as two clamped ends plus a copy of the characters between them, and finds
 * the word or paragraph around a position. moveTo refreshes that copy along with the position;
 * survives later compares it with the changed text, so text appended after the range does no harm
 * while an edit inside it does. The static functions work on plain text and ranges and need no
 * selection object.
 */
#include "UI/Transcript/TranscriptTextSelection.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quorvel {
namespace {

bool isParagraphBreak(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
         c == QChar::LineSeparator;
}

}  // namespace

TranscriptTextSelection::TranscriptTextSelection(const QUuid& rowID, const QString& text, int anchor, int position)
    : rowID_(rowID), anchor_(std::clamp(anchor, 0, static_cast<int>(text.size()))) {
  moveTo(text, position);
}

TranscriptTextSelection::Range TranscriptTextSelection::range() const {
  return Range{std::min(anchor_, position_), std::abs(anchor_ - position_)};
}

void TranscriptTextSelection::moveTo(const QString& text, int position) {
  position_ = std::clamp(position, 0, static_cast<int>(text.size()));
  const Range r = range();
  selectedText_ = text.mid(r.start, r.length);
}

bool TranscriptTextSelection::survives(const QString& text) const {
  const Range r = range();
  // Text that has become too short is turned down here, before mid could cut the compared piece.
  if (r.length == 0 || r.end() > text.size()) return false;
  return QStringView(text).mid(r.start, r.length) == selectedText_;
}

std::optional<QString> TranscriptTextSelection::keywordText(const QString& text, int clickedCharacter,
                                                            const Range& selection) {
  Range chosen;
  if (clickedCharacter >= 0 && clickedCharacter < text.size()) {
    const Range word = wordAt(text, clickedCharacter);
    // With "new york" selected (0, length 8), a click in "york" (4, length 4) overlaps, so the
    // whole phrase is offered.
    chosen = (selection.length > 0 && selection.intersects(word)) ? selection : word;
  } else if (selection.length > 0) {
    chosen = selection;
  } else {
    return std::nullopt;
  }
  if (chosen.start < 0 || chosen.end() > text.size() || chosen.length == 0) return std::nullopt;
  return text.mid(chosen.start, chosen.length);
}

TranscriptTextSelection::Range TranscriptTextSelection::wordAt(const QString& text, int index) {
  const int size = static_cast<int>(text.size());
  if (size == 0) return {};
  index = std::clamp(index, 0, size - 1);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  // The last boundary at or before the character and the first one after it.
  finder.setPosition(index + 1);
  const int start = std::max(0, static_cast<int>(finder.toPreviousBoundary()));
  finder.setPosition(index);
  int end = static_cast<int>(finder.toNextBoundary());
  // The finder returns -1 when no boundary follows; the range then runs to the end of the text.
  if (end <= index) end = size;
  // In "foo bar" index 4 gives start 4 and end 7, so length 3.
  return Range{start, end - start};
}

TranscriptTextSelection::Range TranscriptTextSelection::paragraphAt(const QString& text, int index) {
  const int size = static_cast<int>(text.size());
  index = std::clamp(index, 0, size);
  int start = index;
  while (start > 0 && !isParagraphBreak(text.at(start - 1))) --start;
  int end = index;
  while (end < size && !isParagraphBreak(text.at(end))) ++end;
  return Range{start, end - start};
}

}  // namespace quorvel
