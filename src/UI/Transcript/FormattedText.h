#pragma once

#include "DocumentSchema/RgbaColor.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The display attributes one stretch of a transcript row's text carries.
struct TextAttributes {
  bool bold = false;
  std::optional<RgbaColor> color;  // opaque; none: the view's text colour
  bool underline = false;          // underlined in the accent colour
  bool isEmpty() const { return !bold && !color && !underline; }
  bool operator==(const TextAttributes&) const = default;
};

struct TextAttributeRun {
  int start = 0;  // UTF-16 positions in FormattedText::text
  int length = 0;
  TextAttributes attributes;
  bool operator==(const TextAttributeRun&) const = default;
};

// A row's text with its attribute runs (in order, not overlapping, none empty).
struct FormattedText {
  QString text;
  QList<TextAttributeRun> runs;

  static FormattedText plain(QString text) { return FormattedText{std::move(text), {}}; }
  // The attributes at a UTF-16 position (none outside every run).
  TextAttributes attributesAt(int position) const;
  bool operator==(const FormattedText&) const = default;
};

}  // namespace quorvel
