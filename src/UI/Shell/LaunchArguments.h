#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quorvel {

// What the application opens from its command line or from a second launch: local files
// (plain paths, relative to `workingDirectory`, or file URLs without a remote host) and
// "quorvel:" links. Anything else (web or remote URLs) is refused, so nothing is fetched.
// Options (arguments starting with "-") are skipped.
struct LaunchArguments {
  QList<QUrl> accepted;
  QStringList refused;

  static LaunchArguments parse(const QStringList& arguments, const QString& workingDirectory);
};

}  // namespace quorvel
