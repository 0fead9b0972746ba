/*
 * Exercises the device profile JSON format, the pattern library built on it and the sync that
 * fetches profiles over HTTP. Library and sync tests keep their settings in a temporary INI file,
 * so objects made one after another from the same fixture share stored history, cache and sync
 * state, as they would across restarts. Sync tests either talk to a loopback server with queued
 * answers or count requests on a stub client. Their results arrive asynchronously, through a
 * callback or the remoteSyncFinished signal.
 */
#include "Control/PatternLibrary.h"
#include "Control/QtHttpClient.h"
#include "OSCTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Values are inserted without JSON escaping, so they must not contain quotes or backslashes. Each
// address becomes one pattern described as "about" plus the address, with a single int argument of
// range 1 to 2.
QByteArray profileJson(const QString& device, const QString& updated, const QStringList& addresses) {
  QStringList patterns;
  for (const auto& address : addresses)
    patterns << QStringLiteral(R"({"address":"%1","description":"about %1","args":[{"type":"int","range":[1,2]}],"tags":[]})")
                    .arg(address);
  // The multi-argument arg() replaces all three markers in one pass, so a "%" followed by a digit
  // inside a value isn't taken for a marker.
  return QStringLiteral(R"({"device":"%1","version":"1","updated":"%2","patterns":[%3]})")
      .arg(device, updated, patterns.join(','))
      .toUtf8();
}

QByteArray array(const QList<QByteArray>& elements) { return "[" + elements.join(',') + "]"; }

TEST(DeviceProfileFormat, AcceptsOnlyTheDocumentedForm) {
  const QByteArray good = profileJson("Desk", "2026-01-02T03:04:05Z", {"/a"});
  struct Case {
    const char* name;
    QByteArray json;
    bool ok;
  };
  // The port cases sit on both sides of the 16-bit limit, and the date cases show that a stamp
  // needs whole seconds and a zone, either Z or an offset. The object case reuses the valid
  // profile, so the missing array is its one difference from the first case. The 100000 open
  // brackets must be refused without exhausting the stack.
  const Case cases[] = {
      {"minimal", array({good}), true},
      {"offset date", array({profileJson("D", "2026-01-02T03:04:05+02:00", {})}), true},
      {"null port", R"([{"device":"D","version":"1","defaultPort":null,"updated":"2026-01-02T03:04:05Z","patterns":[]}])", true},
      {"port 65535", R"([{"device":"D","version":"1","defaultPort":65535,"updated":"2026-01-02T03:04:05Z","patterns":[]}])", true},
      {"port too large", R"([{"device":"D","version":"1","defaultPort":65536,"updated":"2026-01-02T03:04:05Z","patterns":[]}])", false},
      {"fractional seconds", array({profileJson("D", "2026-01-02T03:04:05.5Z", {})}), false},
      {"no zone", array({profileJson("D", "2026-01-02T03:04:05", {})}), false},
      {"pattern without tags", R"([{"device":"D","version":"1","updated":"2026-01-02T03:04:05Z","patterns":[{"address":"/a","description":"","args":[]}]}])", false},
      {"version a number", R"([{"device":"D","version":1,"updated":"2026-01-02T03:04:05Z","patterns":[]}])", false},
      {"object, not array", good, false},
      {"not JSON", "<html>", false},
      {"nested deeply", QByteArray(100000, '[') , false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(DeviceProfileFormat::decodeProfiles(c.json)), c.ok) << c.name;
  auto decoded = DeviceProfileFormat::decodeProfiles(array({good}));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->front().patterns.front().args.front().range, (std::vector<double>{1, 2}));
  EXPECT_EQ(decoded->front().updated, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

// `dir` has to stay the first member: the initializers of the two below call it, and reverse
// destruction releases the fixture's settings pointer before the directory is removed.
struct LibraryFixture {
  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
  QString profilesPath = dir.filePath("profiles.json");

  // Replaces earlier content. The local QFile closes on return, which flushes the data, so a
  // library made afterwards sees the complete JSON.
  void writeProfiles(const QByteArray& json) {
    QFile file(profilesPath);
    file.open(QIODevice::WriteOnly);
    file.write(json);
  }
  std::unique_ptr<PatternLibrary> make(std::unique_ptr<PatternLibrarySync> sync = nullptr) {
    return std::make_unique<PatternLibrary>(settings, std::move(sync), profilesPath);
  }
};

TEST(PatternLibrary, LoadsTheShippedProfiles) {
  LibraryFixture fixture;
  // Without a path argument the library falls back to its own profiles rather than the fixture's
  // file, which was not written here.
  PatternLibrary library(fixture.settings, nullptr);
  ASSERT_FALSE(library.deviceProfiles().empty());
  EXPECT_TRUE(library.patternDefinition("/quorvel/channel/{n}/select").has_value());
}

TEST(PatternLibrary, MergeKeepsNewerProfilesSortedByDevice) {
  LibraryFixture fixture;
  fixture.writeProfiles(array({profileJson("b", "2026-01-01T00:00:00Z", {"/b1"}),
                               profileJson("B", "2026-01-01T00:00:00Z", {"/B"}),
                               profileJson("b", "2026-01-01T00:00:00Z", {"/b2"})}));
  auto library = fixture.make();
  ASSERT_EQ(library->deviceProfiles().size(), 3u);  // file order, duplicates kept until a merge
  auto remote = DeviceProfileFormat::decodeProfiles(array({profileJson("b", "2026-01-01T00:00:00Z", {"/same"}),
                                                           profileJson("B", "2026-01-01T00:00:01Z", {"/newer"}),
                                                           profileJson("a", "2020-01-01T00:00:00Z", {"/new"})}));
  // Device names are compared with case, so "b" and "B" are separate entries. The remote "B" is
  // one second newer and replaces the built-in one, "b" has an equal date and does not, and "a" is
  // added despite its 2020 date because no built-in profile competes with it.
  library->mergeRemoteProfiles(*remote);
  const auto& merged = library->deviceProfiles();
  ASSERT_EQ(merged.size(), 3u);
  // Sorting goes by character code, so uppercase "B" comes before "a".
  EXPECT_EQ(merged[0].device, "B");
  EXPECT_EQ(merged[0].patterns.front().address, "/newer");
  EXPECT_EQ(merged[1].device, "a");
  EXPECT_EQ(merged[2].device, "b");
  EXPECT_EQ(merged[2].patterns.front().address, "/b2");  // the later built-in one; same date stays
}

TEST(PatternLibrary, HistoryIsStoredAndRestored) {
  LibraryFixture fixture;
  const QUuid destination = QUuid::createUuid();
  {
    // This library is gone at the end of the block, so the history checked below must come from
    // the settings.
    auto library = fixture.make();
    library->recordUsage("/a", destination);
    library->recordUsage("/a", std::nullopt);
    library->recordUsage("/A", std::nullopt);
  }
  auto restored = fixture.make();
  const auto& history = restored->addressHistory();
  ASSERT_EQ(history.size(), 2);
  // Both uses of "/a" count, but the one without a destination adds no ID: frequency 2, one ID.
  // "/A" is kept as an address of its own.
  EXPECT_EQ(history["/a"].frequency, 2);
  EXPECT_EQ(history["/a"].destinationIDs, QSet<QUuid>{destination});
  EXPECT_LT(std::abs(history["/a"].lastUsed.secsTo(QDateTime::currentDateTimeUtc())), 5);

  // A stored entry whose destination ID is not a UUID leaves the new library with an empty
  // history.
  fixture.settings->setValue(PatternLibrary::kHistoryKey,
                             QByteArray(R"({"/x":{"address":"/x","frequency":1,"lastUsed":0,"destinationIDs":["nope"]}})"));
  EXPECT_TRUE(fixture.make()->addressHistory().isEmpty());
}

TEST(PatternLibrary, SuggestionsRankHistoryAndProfiles) {
  LibraryFixture fixture;
  QStringList many;
  for (int i = 0; i < 30; ++i) many << QStringLiteral("/desk/fader/%1").arg(i);
  fixture.writeProfiles(array({profileJson("Desk", "2026-01-01T00:00:00Z", many),
                               profileJson("Other", "2026-01-01T00:00:00Z", {"/desk/fader/0", "/Mix/Main"})}));
  const QUuid destination = QUuid::createUuid();
  const auto now = QDateTime::currentDateTimeUtc();
  // The history is written straight to the settings because recordUsage stamps the current time,
  // while this test needs entries of a chosen age.
  QHash<QString, AddressUsage> history;
  // 302400 seconds are 3.5 days. With 5 uses at that age the score is 0.55 for the stored
  // destination and 0.45 for another one, so the destination match is worth 0.1. The checks allow
  // 0.001 because time moves on between `now` and the scoring.
  history.insert("/mix/main", AddressUsage{"/mix/main", 5, now.addSecs(-302400), {destination}});
  history.insert("/old", AddressUsage{"/old", 1, now.addDays(-30), {}});
  fixture.settings->setValue(PatternLibrary::kHistoryKey, DeviceProfileFormat::encodeHistory(history));
  auto library = fixture.make();

  auto forDestination = library->suggestions("MAIN", destination, std::nullopt, 10);
  ASSERT_EQ(forDestination.size(), 2u);
  EXPECT_EQ(forDestination[0].address, "/mix/main");
  EXPECT_NEAR(forDestination[0].score, 0.55, 0.001);
  EXPECT_EQ(forDestination[1].address, "/Mix/Main");  // differs in case: listed from the profile too
  EXPECT_EQ(forDestination[1].source, PatternLibrary::Suggestion::Source::deviceProfile);
  EXPECT_NEAR(library->suggestions("main", QUuid::createUuid(), std::nullopt, 10)[0].score, 0.45, 0.001);

  // The device name filters profile entries but not history, so "/mix/main" still leads. The limit
  // of 10 cuts a longer list: 30 Desk addresses plus 2 from history.
  auto deskOnly = library->suggestions("", std::nullopt, QString("Desk"), 10);
  ASSERT_EQ(deskOnly.size(), 10u);
  EXPECT_EQ(deskOnly[0].address, "/mix/main");
  EXPECT_EQ(deskOnly[1].address, "/desk/fader/0");
  EXPECT_EQ(deskOnly[1].description, QString("about /desk/fader/0"));
  EXPECT_EQ(library->suggestions("", std::nullopt, QString("Desk"), 100).back().address, "/old");  // 0.06 < 0.1
  // Of the 30 Desk addresses just "/desk/fader/0" contains this text, and the Other profile has it
  // too; the same address from two profiles is not merged into one suggestion.
  EXPECT_EQ(library->suggestions("fader/0", std::nullopt, std::nullopt, 10).size(), 2u);  // listed by both
  EXPECT_TRUE(library->suggestions("", std::nullopt, std::nullopt, 0).empty());
  // No profile has this name, which leaves the two history entries.
  EXPECT_EQ(library->suggestions("", std::nullopt, QString("Nobody"), 10).size(), 2u);
}

TEST(PatternLibrary, PatternDefinitionsMatchAnyPlaceholderName) {
  LibraryFixture fixture;
  // Whatever stands between braces is ignored when patterns are compared, even nothing at all or a
  // text with a slash, so "{x/y}" equals "{z}". Outside the braces the match is exact: a concrete
  // "3" does not fill a placeholder, and case counts.
  fixture.writeProfiles(array({profileJson("Desk", "2026-01-01T00:00:00Z", {"/ch/{channel}/mute", "/a/{x/y}/b"})}));
  auto library = fixture.make();
  EXPECT_TRUE(library->patternDefinition("/ch/{}/mute"));
  EXPECT_TRUE(library->patternDefinition("/ch/{n}/mute"));
  EXPECT_TRUE(library->patternDefinition("/a/{z}/b"));
  EXPECT_FALSE(library->patternDefinition("/ch/3/mute"));
  EXPECT_FALSE(library->patternDefinition("/CH/{n}/mute"));
}

// A loopback HTTP server answering each request with the next canned response.
class CannedHttpServer : public QObject {
 public:
  struct Answer {
    int status;
    QByteArray body;
    QByteArray etag;
  };
  // Taken from the front, one per request; once the list is empty the server answers 500, so an
  // unplanned request still gets a reply.
  QList<Answer> answers;
  QList<QByteArray> requests;

  CannedHttpServer() {
    // Port 0 lets the system choose a free port, which base() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (auto* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          buffer_ += socket->readAll();
          // A request may arrive in several reads, so text is collected until the blank line that
          // ends the headers. A body is not waited for, and the buffer is shared by all
          // connections, so requests have to come one at a time.
          if (!buffer_.contains("\r\n\r\n")) return;
          requests << buffer_;
          buffer_.clear();
          const Answer answer = answers.isEmpty() ? Answer{500, "", ""} : answers.takeFirst();
          QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nConnection: close\r\n";
          // An empty tag leaves the header out, which lets a test play a 200 answer without an
          // ETag.
          if (!answer.etag.isEmpty()) response += "ETag: " + answer.etag + "\r\n";
          response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
          socket->write(response);
          // Closes after the pending bytes are written, matching the "Connection: close" header,
          // so the next request opens a new connection.
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

 private:
  QTcpServer server_;
  QByteArray buffer_;
};

struct SyncFixture {
  LibraryFixture library;
  CannedHttpServer server;
  std::shared_ptr<QtHttpClient> http = std::make_shared<QtHttpClient>();

  // Each call makes a new sync over the same settings, so a tag, cache or sync time can carry over
  // from one fetch to the next through those settings alone.
  std::unique_ptr<PatternLibrarySync> makeSync() {
    return std::make_unique<PatternLibrarySync>(server.base(), http, library.settings);
  }
  // `sync` is a local that lives until the wait is over. An empty optional passed to the callback
  // still ends the wait, because await wraps it in a second optional.
  std::optional<std::vector<DeviceProfile>> fetch() {
    auto sync = makeSync();
    return test::await<std::optional<std::vector<DeviceProfile>>>([&](auto done) { sync->fetchRemoteProfiles(done); });
  }
};

TEST(PatternLibrarySync, StoresOnlyGoodAnswersAndFallsBackToTheCache) {
  SyncFixture fixture;
  const QByteArray first = array({profileJson("Remote", "2026-02-01T00:00:00Z", {"/r"})});
  const QByteArray second = array({profileJson("Remote", "2026-03-01T00:00:00Z", {"/r2"})});
  // One answer for each of the six fetches below, in order. The last two carry a tag with an
  // unusable body, to show that such a tag is not stored.
  fixture.server.answers = {{200, first, "\"v1\""}, {200, second, ""}, {304, "", ""}, {500, "", ""},
                            {200, "not json", "\"bad\""}, {200, R"([{"device":1}])", "\"bad\""}};
  auto fresh = fixture.fetch();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->front().device, "Remote");
  EXPECT_FALSE(fixture.server.requests[0].toLower().contains("if-none-match"));
  EXPECT_TRUE(fixture.server.requests[0].contains("GET /functions/v1/device_patterns "));
  auto settings = fixture.library.settings;
  EXPECT_EQ(settings->value(PatternLibrarySync::kETagKey).toString(), "\"v1\"");
  const double firstSync = settings->value(PatternLibrarySync::kLastSyncKey).toDouble();
  EXPECT_GT(firstSync, 0);

  ASSERT_TRUE(fixture.fetch());  // no ETag: the stored tag stays
  EXPECT_TRUE(fixture.server.requests[1].contains("If-None-Match: \"v1\""));
  EXPECT_EQ(settings->value(PatternLibrarySync::kETagKey).toString(), "\"v1\"");
  // The cache moves on to the second body although the tag stays at the first one.
  EXPECT_EQ(settings->value(PatternLibrarySync::kCacheKey).toByteArray(), second);

  EXPECT_FALSE(fixture.fetch());  // 304: nothing, even with a cache
  for (int failure = 0; failure < 3; ++failure) {  // 500, not JSON, wrong shape: the cache answers
    auto cached = fixture.fetch();
    ASSERT_TRUE(cached) << failure;
    EXPECT_EQ(cached->front().patterns.front().address, "/r2");
  }
  EXPECT_EQ(settings->value(PatternLibrarySync::kCacheKey).toByteArray(), second);
  // Had the "bad" tag been kept, a later 304 could confirm a body that was never cached.
  EXPECT_EQ(settings->value(PatternLibrarySync::kETagKey).toString(), "\"v1\"");

  // A cache that can't be decoded yields nothing, yet loading leaves it in the settings unchanged.
  settings->setValue(PatternLibrarySync::kCacheKey, QByteArray("{broken"));
  EXPECT_FALSE(fixture.makeSync()->loadCachedProfiles());
  EXPECT_EQ(settings->value(PatternLibrarySync::kCacheKey).toByteArray(), "{broken");
}

TEST(PatternLibrarySync, LibraryRefreshesOnlyWhenADayHasPassed) {
  SyncFixture fixture;
  fixture.library.writeProfiles(array({profileJson("Built In", "2026-01-01T00:00:00Z", {"/b"})}));
  // There is a single answer, and a further request would get a 500 but still be recorded, so the
  // request count at the end shows whether the second library asked.
  fixture.server.answers = {{200, array({profileJson("Remote", "2026-02-01T00:00:00Z", {"/r"})}), ""}};
  {
    auto library = fixture.library.make(fixture.makeSync());
    // The spy is attached after construction, so the wait depends on the signal being emitted
    // later, from the event loop.
    QSignalSpy finished(library.get(), &PatternLibrary::remoteSyncFinished);
    ASSERT_TRUE(test::waitFor([&] { return finished.count() > 0; }));
    ASSERT_EQ(library->deviceProfiles().size(), 2u);
    EXPECT_EQ(library->deviceProfiles()[0].device, "Built In");
    EXPECT_EQ(library->deviceProfiles()[1].device, "Remote");
  }
  auto again = fixture.library.make(fixture.makeSync());  // refreshed just now: not due
  QSignalSpy finished(again.get(), &PatternLibrary::remoteSyncFinished);
  ASSERT_TRUE(test::waitFor([&] { return finished.count() > 0; }));
  EXPECT_EQ(fixture.server.requests.size(), 1);
  // The signal also comes when no refresh is due. Nothing remote is merged in that case, so the
  // built-in profile stands alone.
  EXPECT_EQ(again->deviceProfiles().size(), 1u);
}

// Counts what it is asked to send; never answers.
struct CountingHttpClient : HttpClient {
  int sent = 0;
  // The completion is dropped, so a sync that did send a request would never get an answer through
  // this client.
  void send(const HttpRequest&, Completion) override { ++sent; }
};

TEST(PatternLibrarySync, WithoutAServiceAddressNothingIsAskedOrReportedAsFailed) {
  // An address of blanks counts as no address, just like an empty one.
  for (const QString& address : {QString(), QStringLiteral("  ")}) {
    LibraryFixture fixture;
    fixture.writeProfiles(array({profileJson("Built In", "2026-01-01T00:00:00Z", {"/b"})}));
    // A cache from an earlier service stays where it is and is not merged.
    fixture.settings->setValue(PatternLibrarySync::kCacheKey, array({profileJson("Old", "2026-01-01T00:00:00Z", {})}));
    // Both captures must exist before the library is made, or messages logged during its
    // construction would be missed.
    test::LogCapture sync("Pattern Sync");
    test::LogCapture library("Pattern Library");
    auto http = std::make_shared<CountingHttpClient>();
    auto made = fixture.make(std::make_unique<PatternLibrarySync>(address, http, fixture.settings));
    QSignalSpy finished(made.get(), &PatternLibrary::remoteSyncFinished);
    ASSERT_TRUE(test::waitFor([&] { return finished.count() > 0; })) << address.toStdString();
    EXPECT_EQ(http->sent, 0);
    ASSERT_EQ(made->deviceProfiles().size(), 1u);
    EXPECT_EQ(made->deviceProfiles()[0].device, "Built In");
    // No sync time is recorded, so an address configured later isn't held back by the one-day
    // interval.
    EXPECT_FALSE(fixture.settings->contains(PatternLibrarySync::kLastSyncKey));
    for (const auto* capture : {&sync, &library}) {
      for (const auto& entry : capture->entries()) {
        // The message about the bundled profile may have any level; every other entry has to be
        // debug or trace, since running without a service is a normal state.
        if (entry.find("Loaded 1 bundled") != std::string::npos) continue;
        EXPECT_TRUE(entry.starts_with("debug|") || entry.starts_with("trace|")) << entry;
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
