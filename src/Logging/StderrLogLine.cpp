/*
 * Reads a line of log text back into level, category and message with one regular expression that
 * mirrors kPattern, so the two have to change together.
 */
#include "Logging/StderrLogLine.h"

#include <QRegularExpression>
#include <QString>

namespace quorvel {

std::optional<StderrLogLine> StderrLogLine::parse(std::string_view line) {
  // Compiled once and reused; a category holding "]" makes the line fail to match.
  static const QRegularExpression format(QStringLiteral(
      R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} (trace|debug|info|warning|error|critical) \[([^\]]*)\] (.*)$)"),
      QRegularExpression::DotMatchesEverythingOption);
  const auto match = format.match(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  if (!match.hasMatch()) return std::nullopt;
  return StderrLogLine{spdlog::level::from_str(match.captured(1).toStdString()), match.captured(2).toStdString(),
                       match.captured(3).toStdString()};
}

}  // namespace quorvel
