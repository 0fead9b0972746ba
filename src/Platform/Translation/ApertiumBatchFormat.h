#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// How a batch travels through one Apertium run: every text becomes an HTML paragraph
// tagged with its position. Apertium passes tags through untouched, so each translation is
// found again by its tag, whatever the texts hold (line breaks, markup, blank lines).
struct ApertiumBatchFormat {
  // The format argument Apertium is run with.
  static QString formatName() { return QStringLiteral("html"); }

  static QByteArray encode(const std::vector<QString>& texts);

  // Per position, the translated text (trimmed), or none when the output lacks it.
  static std::vector<std::optional<QString>> decode(const QByteArray& output, std::size_t count);
};

}  // namespace quorvel
