/*
 * Checks which property values may travel with an analytics event and what a tracked event holds
 * on arrival. The first test asks isCarriable about a table of values. The others install a local
 * client in DiagnosticsClients, call the static track, and read the recorded events back from that
 * client.
 */
#include "Diagnostics/Analytics.h"
#include "Diagnostics/DiagnosticsClients.h"
#include "Platform/Diagnostics/LocalAnalyticsClient.h"

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QUrl>
#include <QUuid>

#include "Diagnostics/Printers.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Containers are judged by their contents, at depth too: a map holding a list of one bool passes,
// while a list of 1 and an object pointer fails as a whole.
TEST(AnalyticsProperties, CarriableValues) {
  struct Case {
    const char* name;
    QVariant value;
    bool carriable;
  };
  QObject object;
  // QString() still makes a valid QVariant, so it is carriable where QVariant() is not.
  const Case cases[] = {
      {"text", QStringLiteral("Main"), true},
      {"empty text", QString(), true},
      {"int", 3, true},
      {"unsigned 64", QVariant::fromValue<quint64>(1ULL << 40), true},
      {"double", 0.5, true},
      {"bool", true, true},
      {"date", QDateTime::currentDateTimeUtc(), true},
      {"url", QUrl(QStringLiteral("https://example.org")), true},
      {"uuid", QUuid::createUuid(), true},
      {"string list", QStringList{"a", "b"}, true},
      {"list of plain values", QVariantList{1, QStringLiteral("x")}, true},
      {"nested map", QVariantMap{{"a", QVariantList{true}}}, true},
      {"invalid", QVariant(), false},
      {"object", QVariant::fromValue(&object), false},
      {"point", QPointF(1, 2), false},
      {"byte array", QByteArray("raw"), false},
      {"list holding an object", QVariantList{1, QVariant::fromValue(&object)}, false},
      {"map holding a point", QVariantMap{{"p", QPointF()}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Analytics::isCarriable(c.value), c.carriable) << c.name;
}

// The installed client is shared state, so TearDown takes it out again. GoogleTest builds a new
// fixture for each test, so events never carry over.
class AnalyticsTrack : public ::testing::Test {
 protected:
  void SetUp() override { DiagnosticsClients::setAnalytics(client); }
  void TearDown() override { DiagnosticsClients::setAnalytics(nullptr); }
  std::shared_ptr<LocalAnalyticsClient> client =
      std::make_shared<LocalAnalyticsClient>(LocalAnalyticsClient::Configuration{});
};

// Of three properties only "owner" is lost; the event itself is still sent.
TEST_F(AnalyticsTrack, DropsEntriesThatCannotBeCarriedAndKeepsTheRest) {
  QObject object;
  Analytics::track(QStringLiteral("Channel Created"),
                   QVariantMap{{"name", QStringLiteral("Main")}, {"count", 2}, {"owner", QVariant::fromValue(&object)}});
  const auto events = client->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, QStringLiteral("Channel Created"));
  ASSERT_TRUE(events[0].properties.has_value());
  EXPECT_EQ(*events[0].properties, (QVariantMap{{"name", QStringLiteral("Main")}, {"count", 2}}));
  EXPECT_TRUE(events[0].time.isValid());
}

// The properties must be absent, not an empty map.
TEST_F(AnalyticsTrack, WithoutPropertiesSendsNone) {
  Analytics::track(QStringLiteral("App Opened"));
  const auto events = client->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].properties.has_value());
}

// The fixture's own pointer keeps the client alive after its removal, so its events can still be
// read.
TEST_F(AnalyticsTrack, NothingIsTrackedWithoutAClient) {
  DiagnosticsClients::setAnalytics(nullptr);
  Analytics::track(QStringLiteral("App Opened"));  // must not crash
  EXPECT_TRUE(client->events().empty());
}

}  // namespace
}  // namespace quorvel
