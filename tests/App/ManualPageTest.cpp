#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The built manual page as `man` shows it, without bold or underlining.
QString renderedManualPage() {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
  env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
  const ProgramRun run = runProgram(QStringLiteral("man"),
                                    {QStringLiteral("-l"), QStringLiteral("-P"), QStringLiteral("cat"),
                                     QStringLiteral(QUORVEL_BUILD_DIR "/packaging/quorvel.1")},
                                    env);
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  QString text = run.output;
  return text.remove(QRegularExpression(QStringLiteral(".\\x08")));
}

// The FILES section's entries: each path and the text under it, joined into one line.
std::map<QString, QString> filesSection(const QString& page) {
  std::map<QString, QString> entries;
  bool inFiles = false;
  QString path;
  for (const QString& line : page.split(QLatin1Char('\n'))) {
    if (!line.isEmpty() && !line.front().isSpace()) {
      inFiles = line.trimmed() == QStringLiteral("FILES");
      continue;
    }
    if (!inFiles || line.trimmed().isEmpty()) continue;
    const QString indent = line.left(line.size() - line.trimmed().size());
    if (indent.size() <= 8) {
      path = line.trimmed();
      entries[path];
    } else if (!path.isEmpty()) {
      QString& text = entries[path];
      text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + line.simplified();
    }
  }
  return entries;
}

}  // namespace

// The page a user reads names the files the program really writes in their home, with what
// each holds: the built program, run in a home without XDG overrides, leaves each one where
// the page says; the document file is named as such.
TEST(ManualPage, FilesNamesTheSettingsTheDocumentFileAndTheLogsWhereTheProgramWritesThem) {
  const auto entries = filesSection(renderedManualPage());
  ASSERT_FALSE(entries.empty()) << renderedManualPage().toStdString();

  struct Expected {
    const char* path;
    const char* says;
  };
  const Expected expected[] = {
      {"~/.config/Quorvel/Quorvel.conf", "Settings"},
      {"~/.config/Quorvel/Quorvel.persistedData", "The document file: channels, groups, automations and saved configurations"},
      {"~/.local/share/Quorvel/Quorvel/Logs/", "Log files"},
  };
  for (const Expected& file : expected) {
    const auto entry = entries.find(QString::fromLatin1(file.path));
    ASSERT_NE(entry, entries.end()) << file.path << " is not in FILES";
    EXPECT_TRUE(entry->second.startsWith(QString::fromLatin1(file.says))) << file.path << ": " << entry->second.toStdString();
  }

  // The home as a user has it: no XDG folders named, so the program picks its defaults. It
  // opens a configuration file, which it keeps in its document.
  TemporaryHome home;
  QProcessEnvironment env = home.environment();
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  env.remove(QStringLiteral("XDG_DATA_HOME"));
  const QString configuration = home.path(QStringLiteral("ManualPageMark.qvconfig"));
  {
    QFile file(configuration);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"channels":[{"name":"Stage","channel":{}}]})");
  }
  {
    RunningApp app(env, {}, {configuration});
    ASSERT_TRUE(app.launched()) << app.output();
    // Taken into the configurations, which are then saved.
    const auto imported = [&] {
      const std::string output = app.output();
      const auto mark = output.find("import configuration as ManualPageMark");
      return mark != std::string::npos && output.find("save(immediately:)", mark) != std::string::npos;
    };
    EXPECT_TRUE(waitUntil(imported, 60s)) << app.output();
    ASSERT_TRUE(app.terminate()) << app.output();
  }
  for (const auto& [path, text] : entries) {
    if (!path.startsWith(QStringLiteral("~/"))) continue;
    const QFileInfo written(QDir(home.dir.path()).filePath(path.mid(2)));
    EXPECT_TRUE(written.exists()) << path.toStdString() << " (" << text.toStdString() << ") was not written";
    EXPECT_EQ(written.isDir(), path.endsWith(QLatin1Char('/'))) << path.toStdString();
  }
}
