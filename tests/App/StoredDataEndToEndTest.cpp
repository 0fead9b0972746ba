// The stored document and configuration imports, tried on the built application: whatever
// stands at the document's path, and configurations as large as one may be.

#include "DocumentSchema/MessageCodec.h"
#include "Model/ConfigurationConversion.h"
#include "Model/ConfigurationLimits.h"
#include "RunningApplication.h"
#include "UI/Shell/TerminationSignals.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QHostAddress>
#include <QTcpSocket>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

QString documentPathOf(const TemporaryHome& home) { return home.path(QStringLiteral("config/Quorvel/Quorvel.persistedData")); }

// The channels of the stored configuration named `name` (none when the document does not
// decode or has no such configuration).
std::optional<qsizetype> storedChannelCount(const QByteArray& bytes, const QString& name) {
  const auto document = MessageCodec::decodeBinary<QVDocument>(bytes);
  if (!document) return std::nullopt;
  for (const auto& configuration : document->saved_configurations()) {
    if (QString::fromStdString(configuration.name()) == name) return configuration.channels_size();
  }
  return std::nullopt;
}


// A session configuration file of `count` channels without a device.
QString writeConfigurationFile(const TemporaryHome& home, const QString& name, qsizetype count) {
  QByteArray json = R"({"channels":[)";
  for (qsizetype i = 0; i < count; ++i) {
    json += (i ? "," : "") + QByteArray(R"({"name":"Channel )") + QByteArray::number(i) + R"(","channel":{}})";
  }
  json += "]}";
  const QString path = home.path(name + QStringLiteral(".qvconfig"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(json);
  return path;
}

// Whatever stands at the document's path, the application starts, quits on SIGTERM and
// leaves it as the user made it: a document kept elsewhere and linked in gets the change
// through the link; a FIFO or a link to a device is neither read nor replaced; what a save
// cut short by a crash left is removed at start.
TEST(StoredData, TheDocumentPathAsALinkAFifoADeviceOrWithALeftover) {
  struct Case {
    const char* name;
    // Turns the stored document into the case; returns the file the next save must reach,
    // or an empty path when nothing may be written there.
    std::function<QString(const TemporaryHome&)> arrange;
    std::function<void(const TemporaryHome&)> check;
  };
  const Case cases[] = {
      {"a link to a document kept elsewhere",
       [](const TemporaryHome& home) {
         const QString real = home.path(QStringLiteral("dotfiles/quorvel-document"));
         QDir().mkpath(home.path(QStringLiteral("dotfiles")));
         EXPECT_TRUE(QFile::rename(documentPathOf(home), real));
         EXPECT_TRUE(QFile::link(real, documentPathOf(home)));
         return real;
       },
       [](const TemporaryHome& home) { EXPECT_TRUE(QFileInfo(documentPathOf(home)).isSymLink()); }},
      {"a FIFO",
       [](const TemporaryHome& home) {
         QFile::remove(documentPathOf(home));
         EXPECT_EQ(::mkfifo(QFile::encodeName(documentPathOf(home)).constData(), 0600), 0);
         return QString();
       },
       [](const TemporaryHome& home) {
         struct stat info {};
         EXPECT_EQ(::lstat(QFile::encodeName(documentPathOf(home)).constData(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
       }},
      {"a link to /dev/zero",
       [](const TemporaryHome& home) {
         QFile::remove(documentPathOf(home));
         EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), documentPathOf(home)));
         return QString();
       },
       [](const TemporaryHome& home) { EXPECT_EQ(QFileInfo(documentPathOf(home)).symLinkTarget(), "/dev/zero"); }},
      {"a full-size leftover of an interrupted save",
       [](const TemporaryHome& home) {
         QFile leftover(documentPathOf(home) + QStringLiteral(".saving-Qx7Lm2"));
         EXPECT_TRUE(leftover.open(QIODevice::WriteOnly));
         leftover.write(*home.storedDocument());
         return documentPathOf(home);
       },
       [](const TemporaryHome& home) {
         EXPECT_TRUE(QDir(home.path(QStringLiteral("config/Quorvel"))).entryList({QStringLiteral("*.saving-*")}).isEmpty());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryHome home;
    const auto port = storeApiSettings(home, [](DataController& writer) {
      writer.setConfiguration(SessionConfiguration(QUuid::createUuid(), QStringLiteral("Stored"), {}, {}, {}));
    });
    const QString written = c.arrange(home);

    RunningApp app(home.environment());
    ASSERT_TRUE(app.launched()) << app.output();
    ASSERT_TRUE(apiAnswers(port)) << app.output();
    const auto added = apiRequest(port, "POST", "/api/v1/channels", R"({"name":"Added"})");
    EXPECT_TRUE(added.startsWith("HTTP/1.1 2")) << added.toStdString();
    if (!written.isEmpty()) {
      // Saved within the debounce, into the file the path stands for.
      EXPECT_TRUE(waitUntil(
          [&] {
            QFile file(written);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Added");
          },
          20s))
          << app.output();
    }
    EXPECT_TRUE(app.terminate()) << app.output();
    c.check(home);
    if (written.isEmpty()) EXPECT_TRUE(app.said("is not a regular file")) << app.output();
  }
}

// Opening a configuration of as many channels as one may hold takes the main thread for a
// moment, not for minutes, and its first save follows within the save's maximum wait, so a
// crash soon after keeps it. SIGTERM while it is being opened ends the application cleanly,
// leaving a document that holds all of it or none of it; one channel more is refused.
TEST(StoredData, ALargestConfigurationOpensSavesAndQuitsWithoutWaiting) {
  const qsizetype count = ConfigurationLimits::kMaximumItems;
  TemporaryHome home;
  const auto port = storeApiSettings(home);
  const QString file = writeConfigurationFile(home, QStringLiteral("Large"), count);

  {
    // Opened at launch, as a double-click does; killed (as by a crash) once it is stored.
    RunningApp app(home.environment(), {}, {file});
    ASSERT_TRUE(app.launched()) << app.output();
    QByteArray listed;
    ASSERT_TRUE(waitUntil(
        [&] {
          listed = apiRequest(port, "GET", "/api/v1/channels");
          return listed.contains("\"Channel " + QByteArray::number(count - 1) + "\"");
        },
        120s))
        << app.output();
    // Full: a new channel or group is refused with the conflict the description names.
    for (const auto& [path, body] : {std::pair<QByteArray, QByteArray>{"/api/v1/channels", R"({"name":"One more"})"},
                                     {"/api/v1/groups", R"({"name":"One more","channelIds":[]})"}}) {
      const QByteArray answer = apiRequest(port, "POST", path, body);
      EXPECT_TRUE(answer.startsWith("HTTP/1.1 409")) << path.toStdString() << ": " << answer.left(400).toStdString();
      EXPECT_TRUE(answer.contains("\"CONFLICT\"")) << answer.left(400).toStdString();
    }
    // The first save comes within the save's maximum wait (5 s), with a margin for a loaded machine.
    EXPECT_TRUE(waitUntil([&] { return storedChannelCount(home.storedDocument().value_or(QByteArray()), "Large") == count; },
                          30s))
        << app.output();
    ASSERT_TRUE(app.kill());
    EXPECT_EQ(storedChannelCount(home.storedDocument().value_or(QByteArray()), "Large"), count);
  }

  // SIGTERM while the same file is opened again: a clean end, and all of it or none of it.
  // How soon it ends is the quit benchmark's figure; here the quit's bound is lengthened, so a
  // slow, loaded machine does not turn a clean end into an overdue one.
  auto environment = home.environment();
  environment.insert(QString::fromLatin1(TerminationSignals::kQuitBoundVariable), QStringLiteral("120000"));
  for (const auto delay : {0ms, 300ms}) {
    SCOPED_TRACE(delay.count());
    RunningApp app(environment, {}, {file});
    ASSERT_TRUE(app.launched()) << app.output();
    spinEventLoop(delay);
    EXPECT_TRUE(app.terminate()) << app.output();
    const auto stored = home.storedDocument();
    ASSERT_TRUE(stored.has_value());
    const auto document = MessageCodec::decodeBinary<QVDocument>(*stored);
    ASSERT_TRUE(document.has_value());
    for (const auto& configuration : document->saved_configurations()) {
      EXPECT_TRUE(configuration.channels_size() == 0 || configuration.channels_size() == count)
          << configuration.channels_size();
    }
  }

  // One more is refused, and the running application says why. It holds the largest
  // configuration, so its quit has the lengthened bound too.
  const QString tooLarge = writeConfigurationFile(home, QStringLiteral("Too Large"), count + 1);
  RunningApp app(environment);
  ASSERT_TRUE(app.launched()) << app.output();
  RunningApp forwarded(home.environment(), {}, {tooLarge});
  EXPECT_TRUE(waitUntil([&] { return app.said("A configuration can hold at most"); }, 30s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(storedChannelCount(home.storedDocument().value_or(QByteArray()), "Too Large"), std::nullopt);
}

// Writes at a thousand items change what they name and nothing else: deletes and creates
// from several clients at once while another client keeps reading the list; every write is
// answered, every list read is whole, and what is left is what the list and the stored
// document hold afterwards.
TEST(StoredData, ConcurrentWritesAtAThousandItemsChangeOnlyWhatTheyName) {
  constexpr int kItems = 1000, kDeleters = 4, kDeletesEach = 40, kCreators = 2, kCreatesEach = 40;
  TemporaryHome home;
  const auto port = storeApiSettings(home);
  const QString file = writeConfigurationFile(home, QStringLiteral("Thousand"), kItems);
  RunningApp app(home.environment(), {}, {file});
  ASSERT_TRUE(app.launched()) << app.output();

  // The channels listed, by id; nothing when the answer is not a whole list. The broken
  // answer is kept in `broken`.
  const auto listed = [&](QByteArray* broken = nullptr) -> std::optional<QHash<QString, QString>> {
    const QByteArray answer = patientRequest(port, "GET", "/api/v1/channels");
    if (broken) *broken = answer;
    if (!answer.startsWith("HTTP/1.1 200")) return std::nullopt;
    QJsonParseError error{};
    const auto json = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    QHash<QString, QString> names;
    for (const auto& item : json.object()[QStringLiteral("data")].toArray()) {
      names.insert(item.toObject()[QStringLiteral("id")].toString(), item.toObject()[QStringLiteral("name")].toString());
    }
    return names;
  };
  std::optional<QHash<QString, QString>> before;
  ASSERT_TRUE(waitUntil([&] { return (before = listed()) && before->size() == kItems; }, 120s)) << app.output();

  const QStringList ids = before->keys();
  std::atomic<bool> writing{true};
  std::atomic<int> reads{0}, brokenReads{0};
  QByteArray firstBroken;
  auto reader = std::async(std::launch::async, [&] {
    while (writing) {
      QByteArray answer;
      if (listed(&answer)) {
        ++reads;
      } else if (brokenReads++ == 0) {
        firstBroken = answer.left(300) + " ... " + answer.right(100);
      }
    }
  });
  std::vector<std::future<QStringList>> writers;
  for (int d = 0; d < kDeleters; ++d) {
    writers.push_back(std::async(std::launch::async, [&, d] {
      QStringList failures;
      for (int i = 0; i < kDeletesEach; ++i) {
        const QString id = ids[d * kDeletesEach + i];
        const QByteArray answer = patientRequest(port, "DELETE", "/api/v1/channels/" + id.toUtf8());
        if (!answer.startsWith("HTTP/1.1 200")) failures << QStringLiteral("DELETE %1: %2").arg(id, QString::fromUtf8(answer.left(200)));
      }
      return failures;
    }));
  }
  for (int c = 0; c < kCreators; ++c) {
    writers.push_back(std::async(std::launch::async, [&, c] {
      QStringList failures;
      for (int i = 0; i < kCreatesEach; ++i) {
        const QByteArray body = R"({"name":"New )" + QByteArray::number(c * kCreatesEach + i) + R"("})";
        const QByteArray answer = patientRequest(port, "POST", "/api/v1/channels", body);
        if (!answer.startsWith("HTTP/1.1 201")) failures << QStringLiteral("POST %1: %2").arg(QString::fromUtf8(body), QString::fromUtf8(answer.left(200)));
      }
      return failures;
    }));
  }
  QStringList failures;
  for (auto& writer : writers) failures += writer.get();
  writing = false;
  reader.get();
  EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(brokenReads, 0) << "of " << reads << " reads; the first: " << firstBroken.toStdString();

  const auto after = listed();
  ASSERT_TRUE(after.has_value());
  QSet<QString> expected;
  for (qsizetype i = kDeleters * kDeletesEach; i < ids.size(); ++i) expected.insert((*before)[ids[i]]);
  for (int i = 0; i < kCreators * kCreatesEach; ++i) expected.insert(QStringLiteral("New %1").arg(i));
  const auto names = after->values();
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()), expected);
  EXPECT_EQ(after->size(), expected.size());

  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(storedChannelCount(home.storedDocument().value_or(QByteArray()), QStringLiteral("Thousand")), expected.size());
}

// Through the local API as through the app's own import: what is not a configuration is
// refused with a clear error and changes nothing; two automations stored under one
// identifier arrive as two, each reached, changed and deleted on its own.
TEST(StoredData, TheApiImportRefusesWhatIsNotAConfigurationAndKeepsDuplicatesApart) {
  TemporaryHome home;
  const auto port = storeApiSettings(home);
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(port)) << app.output();
  const auto import = [&](const QByteArray& json) {
    return apiRequest(port, "POST", "/api/v1/configurations/import",
                      R"({"name":"Imported","data":")" + json.toBase64() + R"("})");
  };

  const struct {
    QByteArray json;
    const char* says;
  } refused[] = {
      {R"({"channels":[[[[{"name":"deep","channel":{}}]]]]})", "a list stands where an item belongs, at channels[0]"},
      {R"({"channels":[[]]})", "a list stands where an item belongs, at channels[0]"},
      {R"({"channels":[{},{"name":"x"}]})", "2 of its items are neither a channel nor a group"},
  };
  const auto before = apiRequest(port, "GET", "/api/v1/configurations");
  for (const auto& c : refused) {
    const auto answer = import(c.json);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.toStdString();
    EXPECT_TRUE(answer.contains(c.says)) << answer.toStdString();
  }
  EXPECT_EQ(apiRequest(port, "GET", "/api/v1/configurations").count("\"id\""), before.count("\"id\""));

  const QByteArray id = "8E1C35D2-5A0F-4F39-A7B4-0C6E2D1F9A11";
  const QByteArray automation = R"({"identifier":{"string":")" + id + R"("},"name":"NAME","enable":true,)"
                                R"("trigger":{"httpWebhook":{"path":"/PATH"}}})";
  QByteArray first = automation;
  QByteArray second = automation;
  const auto answer = import(R"({"automations":[)" + first.replace("NAME", "First").replace("PATH", "first") + "," +
                             second.replace("NAME", "Second").replace("PATH", "second") + "]}");
  ASSERT_TRUE(answer.startsWith("HTTP/1.1 201")) << answer.toStdString();
  const QRegularExpression configurationID(QStringLiteral("\"id\":\"([0-9A-F-]{36})\""));
  const auto imported = configurationID.match(QString::fromUtf8(answer)).captured(1).toUtf8();
  ASSERT_TRUE(apiRequest(port, "POST", "/api/v1/configurations/" + imported + "/activate").startsWith("HTTP/1.1 200"));

  QByteArray listed = apiRequest(port, "GET", "/api/v1/automations");
  ASSERT_TRUE(listed.contains("\"First\"") && listed.contains("\"Second\"")) << listed.toStdString();
  QStringList ids;
  const QRegularExpression automationID(QStringLiteral("\"id\":\"([0-9A-F-]{36})\""));
  for (auto it = automationID.globalMatch(QString::fromUtf8(listed)); it.hasNext();) ids << it.next().captured(1);
  ids.removeDuplicates();
  ASSERT_EQ(ids.size(), 2) << listed.toStdString();
  EXPECT_TRUE(ids.contains(QString::fromUtf8(id)));
  const QByteArray other = (ids[0] == QString::fromUtf8(id) ? ids[1] : ids[0]).toUtf8();
  EXPECT_TRUE(apiRequest(port, "GET", "/api/v1/automations/" + other).contains("\"Second\""));
  EXPECT_TRUE(apiRequest(port, "GET", "/api/v1/automations/" + id).contains("\"First\""));

  EXPECT_TRUE(apiRequest(port, "DELETE", "/api/v1/automations/" + id).startsWith("HTTP/1.1 200"));
  listed = apiRequest(port, "GET", "/api/v1/automations");
  EXPECT_FALSE(listed.contains("\"First\"")) << listed.toStdString();
  EXPECT_TRUE(listed.contains("\"Second\"")) << listed.toStdString();
  EXPECT_TRUE(app.terminate()) << app.output();
}

}  // namespace
