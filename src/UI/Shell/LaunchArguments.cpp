/*
 * Sorts launch arguments into URLs to open and texts to refuse, keeping their order within each
 * list; it neither checks that a file exists nor opens one.
 */
#include "UI/Shell/LaunchArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel {

LaunchArguments LaunchArguments::parse(const QStringList& arguments, const QString& workingDirectory) {
  // At least two characters must precede the colon, so "C:/notes.txt" counts as a path, not as a
  // scheme "C".
  static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
  LaunchArguments result;
  for (const QString& argument : arguments) {
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
    const auto match = schemePattern.match(argument);
    if (!match.hasMatch()) {
      const QFileInfo file(QDir(workingDirectory), argument);
      result.accepted.append(QUrl::fromLocalFile(file.absoluteFilePath()));
      continue;
    }
    const QString scheme = match.captured(1);
    const QUrl url(argument, QUrl::StrictMode);
    if (scheme == QLatin1String("quorvel") && url.isValid()) {
      result.accepted.append(url);
    } else if (scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 && url.isValid() &&
               (url.host().isEmpty() || url.host() == QLatin1String("localhost"))) {
      result.accepted.append(QUrl::fromLocalFile(url.path()));
    } else {
      result.refused.append(argument);
    }
  }
  return result;
}

}  // namespace quorvel
