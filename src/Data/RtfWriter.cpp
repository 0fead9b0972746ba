/*
 * Writes the document in two passes over the runs. The first collects the distinct colours,
 * because the colour table stands in the header before the text that refers to it. The second
 * writes each run as a group of its own, so its size, weight and colour end at the closing brace.
 */
#include "Data/RtfWriter.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Maps 0.0 to 1.0 onto 0 to 255, so 1/3 gives 85 and 1.5 is held at 255. NaN and infinities are
// caught first, since clamping does not remove NaN.
int component(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// Colours are compared after rounding, so two that differ by less than a step can share a table
// entry.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

Rgb rgb(const RgbaColor& color) {
  return {component(color.red), component(color.green), component(color.blue)};
}

void appendEscaped(QByteArray& out, const QString& text) {
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit == u'\n') {
      out += "\\par\n";
    } else if (unit == u'\t') {
      // The space ends the control word and is not shown; without it a following letter would be
      // read as part of the word.
      out += "\\tab ";
    } else if (unit == u'\\' || unit == u'{' || unit == u'}') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit < 0x20 || unit == 0x7f) {
      // Control characters have no place in a document.
    } else if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      // RTF takes UTF-16 units as signed 16-bit numbers, with "?" for readers without Unicode.
      out += "\\u" + QByteArray::number(static_cast<int>(static_cast<std::int16_t>(unit))) + '?';
    }
  }
}

}  // namespace

QByteArray writeRtf(const AttributedText& text) {
  QList<Rgb> colors;
  for (const auto& run : text.runs()) {
    if (!run.style.color) continue;
    const Rgb color = rgb(*run.style.color);
    if (!colors.contains(color)) colors.append(color);
  }

  // The lone ";" after \colortbl is entry 0, the reader's default colour.
  QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl{\\f0\\fswiss\\fcharset0 Helvetica;}}\n{\\colortbl;";
  for (const auto& color : colors) {
    out += "\\red" + QByteArray::number(color.red) + "\\green" + QByteArray::number(color.green) + "\\blue" +
           QByteArray::number(color.blue) + ';';
  }
  out += "}\n\\pard\\plain\n";
  for (const auto& run : text.runs()) {
    const int halfPoints = static_cast<int>(std::lround(run.style.pointSize * 2.0));
    // Collected colours start at entry 1, after the default; a run without a colour uses 0.
    const int colorIndex = run.style.color ? static_cast<int>(colors.indexOf(rgb(*run.style.color))) + 1 : 0;
    out += "{\\f0\\fs" + QByteArray::number(halfPoints);
    // RTF knows only bold; a medium heading is written as bold so it still stands out.
    if (run.style.weight != AttributedText::Weight::regular) out += "\\b";
    // Without the space, text that begins with a digit would run into the colour number.
    out += "\\cf" + QByteArray::number(colorIndex) + ' ';
    appendEscaped(out, run.text);
    out += '}';
  }
  out += "\n}\n";
  return out;
}

}  // namespace quorvel
