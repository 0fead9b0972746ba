/*
 * Checks the texts that go with a support request: the system block, the app block and the email
 * body. The functions that build them take plain structs, so the tests pass fixed facts and
 * compare the result. Gathering the facts is tested apart, from the running machine, from small
 * files standing in for the firmware's, and from the application object.
 */
#include "Diagnostics/SupportInformation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "Diagnostics/Printers.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Two code points, the sign and the variation selector that asks for its emoji form; a text with
// the first alone would not match.
const QString kWarningSign = QStringLiteral("\u26A0\uFE0F");

TEST(SupportInformation, SystemBlockLayout) {
  const SystemFacts facts{QStringLiteral("ThinkStation P3"), 8, 16384, QStringLiteral("Debian GNU/Linux 12 (bookworm)")};
  EXPECT_EQ(Diagnostics::systemInformation(facts),
            QStringLiteral("System Information:\n    Model: ThinkStation P3\"\n    CPU: 8 cores\"\n"
                           "    RAM: 16384 MB\"\n    OS: Debian GNU/Linux 12 (bookworm)\""));
  // Facts left at their defaults keep their labels and print 0 for the counts.
  EXPECT_EQ(Diagnostics::systemInformation(SystemFacts{}),
            QStringLiteral("System Information:\n    Model: \"\n    CPU: 0 cores\"\n    RAM: 0 MB\"\n    OS: \""));
}

TEST(SupportInformation, CurrentSystemFactsArePlausible) {
  // These values depend on the machine, so only bounds are checked. The model is left out because
  // it is empty where the file does not exist.
  const SystemFacts facts = SystemFacts::current();
  EXPECT_GT(facts.processorCount, 0);
  EXPECT_GT(facts.memoryMiB, 0);
  EXPECT_FALSE(facts.osVersion.isEmpty());
}

TEST(SupportInformation, ModelIdentifierFromTheFirmwareFile) {
  QTemporaryDir dir;
  // The zero byte case gives its length, 10, since a plain literal would end at the zero byte and
  // never put "junk" into the file. Bytes that are not UTF-8 give "Unknown", while an empty file
  // gives an empty text.
  const struct {
    const char* name;
    QByteArray bytes;
    const char* expected;
  } cases[] = {
      {"trailing line feed", "Precision 5570\n", "Precision 5570"},
      {"zero byte", QByteArray("Model\0junk", 10), "Model"},
      {"not UTF-8", "Mod\xFF\xFE", "Unknown"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromUtf8(c.name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    // Closing writes out the buffered bytes; otherwise the lookup could read an empty file.
    file.close();
    EXPECT_EQ(SystemFacts::modelIdentifier(path), QString::fromUtf8(c.expected)) << c.name;
  }
  EXPECT_EQ(SystemFacts::modelIdentifier(dir.filePath(QStringLiteral("absent"))), QString());
}

TEST(SupportInformation, AppBlockAndEmailWithAndWithoutValues) {
  const BundleInfo full{QStringLiteral("Quorvel"), QStringLiteral("2.4.1"), QStringLiteral("812")};
  EXPECT_EQ(Diagnostics::appInformation(full), QStringLiteral("App Information:\n    Version: 2.4.1\n    Build: 812"));
  // Only the beginning and the end of the email are pinned, so the wording between them can change
  // without touching this test.
  EXPECT_TRUE(Diagnostics::supportEmailBody(full).endsWith(
      QStringLiteral("Thank you!\n\nApp: Quorvel\nVersion: 2.4.1\nBuild: 812")));
  EXPECT_TRUE(Diagnostics::supportEmailBody(full).startsWith(
      QStringLiteral("For prompt and accurate support, please include the issue details and troubleshooting steps "
                     "you've attempted in this email.")));

  // A missing build number is shown differently in the two texts: "Unknown" in the app block and
  // the warning sign in the email.
  const BundleInfo noBuild{QStringLiteral("Quorvel"), QStringLiteral("2.4.1"), std::nullopt};
  EXPECT_TRUE(Diagnostics::appInformation(noBuild).endsWith(QStringLiteral("\n    Build: Unknown")));
  EXPECT_TRUE(Diagnostics::supportEmailBody(noBuild).endsWith(QStringLiteral("Build: ") + kWarningSign));

  EXPECT_EQ(Diagnostics::appInformation(BundleInfo{}),
            QStringLiteral("App Information:\n    Version: Unknown\n    Build: Unknown"));
  EXPECT_TRUE(Diagnostics::supportEmailBody(BundleInfo{}).endsWith(
      QStringLiteral("App: ") + kWarningSign + QStringLiteral("\nVersion: ") + kWarningSign +
      QStringLiteral("\nBuild: ") + kWarningSign));
}

TEST(SupportInformation, MainBundleComesFromTheApplicationObject) {
  QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
  // The build number travels as a dynamic property, so an application object must already exist
  // when this test runs.
  qApp->setProperty(BundleInfo::kBuildNumberProperty, QStringLiteral("77"));
  const BundleInfo info = BundleInfo::main();
  EXPECT_EQ(info.version, QStringLiteral("3.0"));
  EXPECT_EQ(info.buildNumber, QStringLiteral("77"));

  QCoreApplication::setApplicationVersion(QString());
  // An invalid QVariant removes a dynamic property, so main() finds no build number at all rather
  // than an empty one.
  qApp->setProperty(BundleInfo::kBuildNumberProperty, QVariant());
  EXPECT_EQ(BundleInfo::main().appVersion(), kWarningSign);
  EXPECT_EQ(BundleInfo::main().appBuildNumber(), kWarningSign);
}

}  // namespace
}  // namespace quorvel
