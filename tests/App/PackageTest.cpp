#include "RunningApplication.h"

#include "Data/DataController.h"
#include "PacedSpeech.h"
#include "UI/Shell/TerminationSignals.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

const QString kHelper = QStringLiteral("Quorvel Helper (Input Processing)");

QString output(const QString& program, const QStringList& arguments) {
  const ProgramRun run = runProgram(program, arguments);
  EXPECT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.output.toStdString();
  return run.output.trimmed();
}

// Packaging compresses the whole build and, on a loaded machine, takes minutes; this bound
// only detects a hang.
ProgramRun runPacking(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(QUORVEL_CPACK_COMMAND), arguments);
  if (!process.waitForFinished(900000)) {
    process.kill();
    process.waitForFinished();
    return {-1, QStringLiteral("packaging did not end within 15 minutes\n") + QString::fromUtf8(process.readAll())};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

// The packages named in a Depends field, without versions or alternatives' bars.
QStringList dependedPackages(const QString& depends) {
  QStringList names;
  for (const QString& alternative : depends.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts)) {
    names << alternative.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
  }
  return names;
}

// The Debian packages of the libraries `binary` names itself (not those they pull in).
QStringList packagesOfLinkedLibraries(const QString& binary) {
  QStringList needed;
  for (const QString& line : output(QStringLiteral("objdump"), {QStringLiteral("-p"), binary}).split(QLatin1Char('\n'))) {
    const auto match = QRegularExpression(QStringLiteral(R"(^\s*NEEDED\s+(\S+))")).match(line);
    if (match.hasMatch()) needed << match.captured(1);
  }
  // ldd names the dynamic loader by its path alone. Patterns match a library under /lib as
  // well as /usr/lib, whichever of the two its package records.
  QStringList patterns;
  for (const QString& line : output(QStringLiteral("ldd"), {binary}).split(QLatin1Char('\n'))) {
    const auto match = QRegularExpression(QStringLiteral(R"(^\s*(?:(\S+) => )?(/\S+) \(0x)")).match(line);
    if (!match.hasMatch()) continue;
    const QString path = match.captured(2);
    const QString name = match.captured(1).isEmpty() ? QFileInfo(path).fileName() : match.captured(1);
    if (needed.contains(name)) patterns << QLatin1Char('*') + (path.startsWith(QStringLiteral("/usr/")) ? path.mid(4) : path);
  }
  EXPECT_EQ(patterns.size(), needed.size()) << needed.join(QLatin1Char(' ')).toStdString();
  QStringList packages;
  for (const QString& line : output(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + patterns).split(QLatin1Char('\n'))) {
    for (const QString& owner : line.section(QStringLiteral(": "), 0, 0).split(QStringLiteral(", "))) {
      packages << owner.section(QLatin1Char(':'), 0, 0);
    }
  }
  packages.removeDuplicates();
  return packages;
}

// A file compressed as Debian wants it, by gzip -9n: at most compression, and no file name or
// time stamp in its header (so a rebuild gives the same bytes). Its text.
QString debianCompressedText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << path.toStdString() << " is missing";
    return {};
  }
  const QByteArray header = file.read(10);
  EXPECT_TRUE(header.size() == 10 && header.startsWith("\x1f\x8b\x08")) << path.toStdString() << " is not gzip";
  if (header.size() < 10) return {};
  EXPECT_EQ(header[3] & 0x08, 0) << path.toStdString() << " names its file";
  EXPECT_EQ(header.mid(4, 4), QByteArray(4, '\0')) << path.toStdString() << " has a time stamp";
  EXPECT_EQ(header[8], 2) << path.toStdString() << " is not compressed at most";
  return output(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
}

// What breaks the rules of a machine-readable copyright file in `text`: a header without its
// Format, a Files paragraph without Copyright or License, a licence given by name only that no
// stand-alone License paragraph spells out.
QStringList copyrightFaults(const QString& text) {
  struct Field {
    QString value;
    bool continued = false;
  };
  QList<QHash<QString, Field>> paragraphs;
  for (const QString& paragraph : text.split(QRegularExpression(QStringLiteral("\n[ \t]*\n")), Qt::SkipEmptyParts)) {
    QHash<QString, Field> fields;
    QString last;
    for (const QString& line : paragraph.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      if (line.startsWith(QLatin1Char(' ')) && !last.isEmpty()) {
        fields[last].continued = true;
      } else {
        last = line.section(QLatin1Char(':'), 0, 0);
        fields.insert(last, {line.section(QLatin1Char(':'), 1).trimmed(), false});
      }
    }
    paragraphs << fields;
  }
  QStringList faults;
  if (paragraphs.isEmpty() || !paragraphs.front().value(QStringLiteral("Format")).value.startsWith(QStringLiteral("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0")))
    faults << QStringLiteral("no Format in the header");
  QSet<QString> spelledOut;
  QStringList named;
  for (const auto& fields : paragraphs) {
    const Field license = fields.value(QStringLiteral("License"));
    if (fields.contains(QStringLiteral("Files"))) {
      if (fields.value(QStringLiteral("Copyright")).value.isEmpty()) faults << QStringLiteral("no Copyright for ") + fields.value(QStringLiteral("Files")).value;
      if (license.value.isEmpty()) faults << QStringLiteral("no License for ") + fields.value(QStringLiteral("Files")).value;
      else if (!license.continued) named << license.value;
    } else if (fields.contains(QStringLiteral("License")) && license.continued) {
      spelledOut << license.value;
    }
  }
  for (const QString& name : named) {
    if (!spelledOut.contains(name)) faults << QStringLiteral("no text of ") + name;
  }
  return faults;
}

// The package as `make package` builds it, checked the way dpkg and apt read it; then unpacked
// into a folder of its own (no installation on this machine), where the packaged program
// listens to a channel through the packaged helper.
TEST(Package, HoldsTheProgramsDesktopFilesAndLinkedDependenciesAndItsProgramTranscribes) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const ProgramRun packed =
      runPacking({QStringLiteral("--config"), QStringLiteral(QUORVEL_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), work.path()});
  ASSERT_EQ(packed.exitCode, 0) << packed.output.toStdString();
  const QString architecture = output(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
  const QStringList built = QDir(work.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
  ASSERT_EQ(built, QStringList{QStringLiteral("quorvel_%1_%2.deb").arg(QStringLiteral(QUORVEL_VERSION), architecture)});
  const QString deb = work.filePath(built.front());

  // Its control fields.
  const auto field = [&](const char* name) { return output(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QString::fromLatin1(name)}); };
  EXPECT_EQ(field("Package"), QStringLiteral("quorvel"));
  EXPECT_EQ(field("Version"), QStringLiteral(QUORVEL_VERSION));
  EXPECT_EQ(field("Architecture"), architecture);
  EXPECT_FALSE(field("Maintainer").isEmpty());
  EXPECT_FALSE(field("Description").isEmpty());
  // Every library either program links comes from a package it depends on, and the speech
  // model it reads is there as well.
  const QString depends = field("Depends");
  const QStringList depended = dependedPackages(depends);
  QStringList linked = packagesOfLinkedLibraries(QStringLiteral(QUORVEL_BIN_DIR "/Quorvel")) +
                       packagesOfLinkedLibraries(QStringLiteral(QUORVEL_BIN_DIR "/") + kHelper);
  linked.removeDuplicates();
  EXPECT_TRUE(linked.contains(QStringLiteral("libqt6core6"))) << linked.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(linked.contains(QStringLiteral("libpocketsphinx3"))) << linked.join(QLatin1Char(' ')).toStdString();
  for (const QString& package : linked) {
    // Named itself, or by a name it provides (as a library's shlibs file may give).
    const QStringList names = QStringList{package} + dependedPackages(output(
        QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Provides}"), package}));
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& name) { return depended.contains(name); }))
        << package.toStdString() << " missing from " << depends.toStdString();
  }
  EXPECT_TRUE(depended.contains(QStringLiteral("pocketsphinx-en-us"))) << depends.toStdString();

  // Its files: root's, under /usr, directories and programs 0755, the rest 0644, and no
  // desktop caches (dpkg's triggers build those on the machine).
  QHash<QString, QString> modes;
  for (const QString& line : output(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}).split(QLatin1Char('\n'))) {
    const auto match = QRegularExpression(QStringLiteral(R"(^(\S+) (\S+)\s+\d+ \S+ \S+ \.(/\S.*?)( -> .*)?$)")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    EXPECT_EQ(match.captured(2), QStringLiteral("root/root")) << line.toStdString();
    const QString path = match.captured(3);
    EXPECT_TRUE(path == QStringLiteral("/") || path.startsWith(QStringLiteral("/usr/"))) << line.toStdString();
    modes.insert(path.endsWith(QLatin1Char('/')) && path.size() > 1 ? path.chopped(1) : path, match.captured(1));
  }
  for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
    if (it.value().startsWith(QLatin1Char('l'))) continue;
    const bool executable = it.value().startsWith(QLatin1Char('d')) || it.key().startsWith(QStringLiteral("/usr/libexec/quorvel/Quorvel"));
    EXPECT_EQ(it.value().mid(1), executable ? QStringLiteral("rwxr-xr-x") : QStringLiteral("rw-r--r--")) << it.key().toStdString();
  }
  EXPECT_TRUE(modes.value(QStringLiteral("/usr/bin/quorvel")).startsWith(QLatin1Char('l')));
  for (const char* file : {"/usr/libexec/quorvel/Quorvel", "/usr/libexec/quorvel/Quorvel Helper (Input Processing)",
                           "/usr/libexec/quorvel/openapi.yaml", "/usr/share/applications/quorvel.desktop",
                           "/usr/share/icons/hicolor/scalable/apps/quorvel.svg",
                           "/usr/share/mime/packages/quorvel-session-configuration.xml",
                           "/usr/share/doc/quorvel/copyright", "/usr/share/doc/quorvel/changelog.gz",
                           "/usr/share/man/man1/quorvel.1.gz", "/usr/share/lintian/overrides/quorvel"}) {
    EXPECT_TRUE(modes.contains(QString::fromUtf8(file))) << file;
  }
  EXPECT_FALSE(modes.contains(QStringLiteral("/usr/share/mime/mime.cache")));
  EXPECT_FALSE(modes.contains(QStringLiteral("/usr/share/applications/mimeinfo.cache")));

  // Unpacked, the desktop entry claims "quorvel:" links for the command.
  const QDir root(work.filePath(QStringLiteral("root")));
  ASSERT_EQ(runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root.path()}).exitCode, 0);
  QFile entry(root.filePath(QStringLiteral("usr/share/applications/quorvel.desktop")));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QByteArray desktop = entry.readAll();
  EXPECT_TRUE(desktop.contains("\nExec=quorvel %U\n"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\nMimeType=.*x-scheme-handler/quorvel;)")).match(QString::fromUtf8(desktop)).hasMatch());

  // Both programs as Debian builds its own: position independent, relocations read-only and
  // every symbol bound at start, stripped of symbols and of the compiler's notes.
  for (const QString& program : {QStringLiteral("Quorvel"), kHelper}) {
    const QString path = root.filePath(QStringLiteral("usr/libexec/quorvel/") + program);
    const QString dynamic = output(QStringLiteral("readelf"), {QStringLiteral("-dW"), path});
    EXPECT_TRUE(dynamic.contains(QStringLiteral("(FLAGS)")) && dynamic.contains(QStringLiteral("BIND_NOW"))) << program.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\(FLAGS_1\)\s+Flags:.*\bPIE\b)")).match(dynamic).hasMatch()) << program.toStdString();
    EXPECT_TRUE(output(QStringLiteral("readelf"), {QStringLiteral("-lW"), path}).contains(QStringLiteral("GNU_RELRO"))) << program.toStdString();
    const QString sections = output(QStringLiteral("readelf"), {QStringLiteral("-SW"), path});
    for (const char* section : {".symtab", ".comment", ".note"}) {
      EXPECT_FALSE(QRegularExpression(QStringLiteral(R"(\]\s+%1\s)").arg(QRegularExpression::escape(QString::fromLatin1(section))))
                       .match(sections).hasMatch())
          << program.toStdString() << " keeps " << section;
    }
  }

  // Its documentation as Debian lays it out: the copyright in the machine-readable format, with
  // Quorvel's own terms for everything not named otherwise; the changelog, its latest entry
  // this very version (a native package's, so changelog.gz); the command's manual page.
  QFile copyright(root.filePath(QStringLiteral("usr/share/doc/quorvel/copyright")));
  ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
  const QString terms = QString::fromUtf8(copyright.readAll());
  const QStringList faults = copyrightFaults(terms);
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
  EXPECT_TRUE(terms.contains(QStringLiteral("\n\nFiles: *\nCopyright: 2026 The Quorvel developers\nLicense: proprietary\n All rights reserved.\n")))
      << terms.toStdString();
  const QString changelog = debianCompressedText(root.filePath(QStringLiteral("usr/share/doc/quorvel/changelog.gz")));
  QFile changelogText(work.filePath(QStringLiteral("changelog")));
  ASSERT_TRUE(changelogText.open(QIODevice::WriteOnly));
  changelogText.write(changelog.toUtf8() + '\n');
  changelogText.close();
  // Read by dpkg's own parser, which names any line it cannot read.
  EXPECT_EQ(output(QStringLiteral("dpkg-parsechangelog"), {QStringLiteral("-l"), changelogText.fileName(), QStringLiteral("-S"), QStringLiteral("Version")})
                .toStdString(),
            field("Version").toStdString())
      << changelog.toStdString();
  const QString manual = debianCompressedText(root.filePath(QStringLiteral("usr/share/man/man1/quorvel.1.gz")));
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\.TH QUORVEL 1 \S+ "Quorvel %1")").arg(QRegularExpression::escape(field("Version"))))
                  .match(manual).hasMatch())
      << manual.left(200).toStdString();

  // The unpacked command listens to a channel through the helper beside it and transcribes it.
  PipeSource source(uniqueName(QStringLiteral("quorvel_package_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  const auto device = deviceOf(source);
  ASSERT_TRUE(device);
  TemporaryHome home;
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Packaged");
  channel.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  storeListeningChannel(home, *device, channel, QStringLiteral("Packaged"));
  const QString echoPath = home.path(QStringLiteral("transcript.txt"));
  auto env = home.environment();
  env.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echoPath);
  // Quitting quickly is the quit benchmark's figure; here a loaded machine must not make it overdue.
  env.insert(QString::fromLatin1(TerminationSignals::kQuitBoundVariable), QStringLiteral("25000"));
  RunningApp app(env, {}, {}, root.filePath(QStringLiteral("usr/bin/quorvel")));
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return helpersOf(app.pid()) == 1; }, 60s)) << app.output();
  for (const qint64 helper : helperPidsOf(app.pid())) {
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(helper)).symLinkTarget(),
              root.filePath(QStringLiteral("usr/libexec/quorvel/")) + kHelper);
  }
  const auto heard = [&] {
    const auto entries = readEcho(echoPath);
    return std::any_of(entries.begin(), entries.end(), [&](const EchoedEntry& e) {
      return e.channel == channel.id && e.text.contains(QStringLiteral("forward")) && e.text.contains(QStringLiteral("meters"));
    });
  };
  // Spoken again until heard: the helper's record stream may open a moment after it starts.
  EXPECT_TRUE(speakCommandUntil(source, heard)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

}  // namespace
