/*
 * Installs the built program into a temporary directory and checks the resulting tree the way a
 * Linux desktop would use it. The install step runs first, and everything after it reads only the
 * staged files. Desktop entry and MIME description are each checked twice, once by the desktop's
 * own command-line tool and once by reading the values that matter. Both tools must be present on
 * the machine, since a missing one fails the test instead of skipping it.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "RunningApplication.h"

using quorvel::test::ProgramRun;
using quorvel::test::runProgram;

namespace {

// `make install DESTDIR=… PREFIX=…` as a packager runs it.
TEST(Install, StagesTheProgramsDesktopEntryIconFileTypeAndLinkHandler) {
  QTemporaryDir stage;
  ASSERT_TRUE(stage.isValid());
  auto environment = QProcessEnvironment::systemEnvironment();
  // CMake puts DESTDIR in front of the prefix, so files meant for /opt/quorvel-test land below the
  // stage and the real /opt stays untouched.
  environment.insert(QStringLiteral("DESTDIR"), stage.path());
  const ProgramRun install = runProgram(QStringLiteral(QUORVEL_CMAKE_COMMAND),
                          {QStringLiteral("--install"), QStringLiteral(QUORVEL_BUILD_DIR), QStringLiteral("--prefix"),
                           QStringLiteral("/opt/quorvel-test")},
                          environment);
  ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
  const QDir root(stage.path() + QStringLiteral("/opt/quorvel-test"));

  // The command is a link to the application, beside which the helper and the API description sit.
  const QFileInfo command(root.filePath(QStringLiteral("bin/quorvel")));
  ASSERT_TRUE(command.isSymLink());
  const QFileInfo application(command.symLinkTarget());
  EXPECT_TRUE(application.isExecutable()) << application.filePath().toStdString();
  // The target must lie inside the stage. A link written with the absolute path
  // /opt/quorvel-test/... would lead out of it and fail here, so the link has to work wherever the
  // tree is moved.
  EXPECT_EQ(application.absoluteFilePath(), root.filePath(QStringLiteral("libexec/quorvel/Quorvel")));
  EXPECT_TRUE(QFileInfo(application.dir().filePath(QStringLiteral("Quorvel Helper (Input Processing)"))).isExecutable());
  EXPECT_TRUE(QFileInfo::exists(application.dir().filePath(QStringLiteral("openapi.yaml"))));
  EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/quorvel.svg"))));

  // The desktop entry passes the desktop's own check and claims the links and the file type.
  const QString entry = root.filePath(QStringLiteral("share/applications/quorvel.desktop"));
  ASSERT_TRUE(QFileInfo::exists(entry));
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  ASSERT_FALSE(validator.isEmpty()) << "desktop-file-utils is needed";
  const ProgramRun validated = runProgram(validator, {entry});
  EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
  // The validator can print warnings and still exit with 0, so its output has to be empty as well.
  EXPECT_TRUE(validated.output.trimmed().isEmpty()) << validated.output.toStdString();
  QFile desktopFile(entry);
  ASSERT_TRUE(desktopFile.open(QIODevice::ReadOnly | QIODevice::Text));
  QHash<QString, QString> desktop;
  for (const QString& line : QString::fromUtf8(desktopFile.readAll()).split(QLatin1Char('\n'))) {
    // Splits at the first equals sign: "Exec=quorvel %U" has it at 4, giving the key "Exec" and
    // the value "quorvel %U". Group headings and blank lines have none and are passed over. A key
    // that occurs again replaces the earlier value.
    const auto equals = line.indexOf(QLatin1Char('='));
    if (equals > 0) desktop.insert(line.left(equals), line.mid(equals + 1));
  }
  // %U stands for a list of URLs, which lets the desktop hand over links as well as files.
  EXPECT_EQ(desktop.value(QStringLiteral("Exec")), QStringLiteral("quorvel %U"));
  EXPECT_EQ(desktop.value(QStringLiteral("Icon")), QStringLiteral("quorvel"));
  const QString types = desktop.value(QStringLiteral("MimeType"));
  // MimeType is a list separated by semicolons, so each type is looked for within it.
  EXPECT_TRUE(types.contains(QStringLiteral("x-scheme-handler/quorvel"))) << types.toStdString();
  EXPECT_TRUE(types.contains(QStringLiteral("application/x-quorvel-session-configuration"))) << types.toStdString();

  // The file type matches ".qvconfig" files.
  QFile mime(root.filePath(QStringLiteral("share/mime/packages/quorvel-session-configuration.xml")));
  ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&mime);
  QString type, glob;
  // atEnd() also turns true on a parse error, so broken XML ends the loop and is reported by
  // hasError() afterwards.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QStringLiteral("mime-type")) type = xml.attributes().value(QStringLiteral("type")).toString();
    if (xml.name() == QStringLiteral("glob")) glob = xml.attributes().value(QStringLiteral("pattern")).toString();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(type, QStringLiteral("application/x-quorvel-session-configuration"));
  EXPECT_EQ(glob, QStringLiteral("*.qvconfig"));
  // The desktop's MIME tool takes it.
  const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
  ASSERT_FALSE(updater.isEmpty()) << "shared-mime-info is needed";
  // This writes the globs2 file read below, so it has to run first.
  const ProgramRun updated = runProgram(updater, {root.filePath(QStringLiteral("share/mime"))});
  ASSERT_EQ(updated.exitCode, 0) << updated.output.toStdString();
  QFile globs(root.filePath(QStringLiteral("share/mime/globs2")));
  ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
  // Lines in globs2 begin with a weight, as in "50:type:pattern", so the text is searched for
  // rather than compared with a whole line.
  EXPECT_TRUE(QString::fromUtf8(globs.readAll()).contains(QStringLiteral("application/x-quorvel-session-configuration:*.qvconfig")));
}

}  // namespace
