#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// The text selected in one transcript row: the row (its entry id), where the selection was
// started (anchor) and where it ends now (position), as UTF-16 positions in the row's shown
// text, with the characters it held when it was made. Empty when anchor equals position.
class TranscriptTextSelection {
 public:
  struct Range {
    int start = 0;
    int length = 0;
    int end() const { return start + length; }
    bool intersects(const Range& other) const {
      return length > 0 && other.length > 0 && start < other.end() && other.start < end();
    }
    bool operator==(const Range&) const = default;
  };

  TranscriptTextSelection() = default;
  TranscriptTextSelection(const QUuid& rowID, const QString& text, int anchor, int position);

  const QUuid& rowID() const { return rowID_; }
  int anchor() const { return anchor_; }
  int position() const { return position_; }
  Range range() const;
  bool isEmpty() const { return anchor_ == position_; }
  // The characters selected when the selection was made or last moved.
  const QString& selectedText() const { return selectedText_; }

  // Moves the end that follows the pointer; `text` is the row's shown text.
  void moveTo(const QString& text, int position);
  // Whether the selection still holds its characters, in the same place, in `text` (the row's
  // text after a change). An empty selection never survives.
  bool survives(const QString& text) const;
  // The text a context-menu click offers as a keyword: the word under the clicked character;
  // the whole selection instead when the word overlaps it or nothing is selected there; past
  // the end of the text the selection alone. None when there is no text to offer.
  static std::optional<QString> keywordText(const QString& text, int clickedCharacter, const Range& selection);

  // The word, run of spaces or punctuation mark at `index` (word boundaries of the text).
  static Range wordAt(const QString& text, int index);
  // The paragraph at `index`, without its line break.
  static Range paragraphAt(const QString& text, int index);

 private:
  QUuid rowID_;
  int anchor_ = 0;
  int position_ = 0;
  QString selectedText_;
};

}  // namespace quorvel
