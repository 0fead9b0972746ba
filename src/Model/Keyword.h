#pragma once

#include "DocumentSchema/DocumentTypes.h"

#include <QString>
#include <QUuid>

namespace quorvel {

// A word or phrase that transcripts highlight and message triggers match.
struct Keyword {
  QUuid id = QUuid::createUuid();
  QString text;
  bool shouldHighlight = true;
  QVColor highlightColor = defaultHighlightColor();  // kept in message form, unknown fields included
  QString replacementText;  // empty means none
  bool isSensitive = false;

  // A new keyword: fresh ID, empty text, highlighted in the default colour.
  Keyword() = default;

  static QVColor defaultHighlightColor();

  // All fields; the colour's components by IEEE comparison and its unknown fields byte for byte.
  friend bool operator==(const Keyword& a, const Keyword& b);
};

}  // namespace quorvel
