#pragma once

#include "DocumentSchema/RgbaColor.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Text in runs that each carry a font size, a weight and an optional colour, in the
// system font. What the transcript export writes as plain text and as rich text.
class AttributedText {
 public:
  enum class Weight { regular, medium, bold };

  struct Style {
    double pointSize = 12.0;
    Weight weight = Weight::regular;
    std::optional<RgbaColor> color;  // none: the reader's default text colour

    friend bool operator==(const Style&, const Style&) = default;
  };

  struct Run {
    QString text;
    Style style;

    friend bool operator==(const Run&, const Run&) = default;
  };

  void append(QString text, const Style& style);

  const QList<Run>& runs() const { return runs_; }
  bool isEmpty() const;
  // The characters without attributes.
  QString plainText() const;

 private:
  QList<Run> runs_;
};

}  // namespace quorvel
