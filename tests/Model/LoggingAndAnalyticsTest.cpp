/*
 * Checks what the model tells the outside world through log text and analytics events. The
 * redaction tests turn items and messages into text and search it for known passwords. The
 * analytics tests install a recording client, edit a configuration or report devices, and then
 * compare the recorded events by order and properties. The recorder is installed before each
 * analytics test and removed after it, because the client is held in one shared place.
 */
#include "Model/ConfigurationConversion.h"
#include "Model/ItemAnalytics.h"
#include "Model/ItemLogText.h"

#include "ModelFixtures.h"
#include "Diagnostics/AnalyticsClient.h"
#include "Diagnostics/DiagnosticsClients.h"
#include "support/LogCapture.h"

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The first four are passwords set on the items below; the last is only put into an unknown
// protobuf field. Each text is searched for all five, so a password that turns up in the wrong
// place is caught too.
constexpr const char* kSecrets[] = {"machine-secret", "channel-secret", "group-secret", "local-secret",
                                    "future-secret"};

void expectNoSecret(const std::string& text) {
  for (const char* secret : kSecrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
}

TEST(RedactionTest, ItemsAreLoggedWithoutPasswords) {
  auto network = test::networkChannel("Remote");
  auto local = test::localChannel("Desk", true, "local-secret");
  auto g = test::group("Stage", {local.id});
  g.groupPassword = "group-secret";
  auto emptyPasswords = test::localChannel("Open");

  // Each of the three items has at least one password set, so the placeholder must appear in both
  // the description and the message text.
  for (const CommunicationItem& item : {CommunicationItem(network), CommunicationItem(local), CommunicationItem(g)}) {
    const auto description = loggableDescription(item);
    expectNoSecret(description);
    EXPECT_NE(description.find("<private>"), std::string::npos) << description;
    const auto messageText = redactedText(makeItemMessage(item));
    expectNoSecret(messageText);
    EXPECT_NE(messageText.find("<private>"), std::string::npos) << messageText;
    EXPECT_NE(messageText.find(item.name().toStdString()), std::string::npos) << "the rest is shown";
  }
  // The placeholder stands for a password that is set. An empty one leaves no mark, so a reader of
  // the log can tell the two apart.
  EXPECT_EQ(loggableDescription(emptyPasswords).find("<private>"), std::string::npos);
}

TEST(RedactionTest, UnknownItemLogLineShowsTheItemButNoSecret) {
  QVConfiguration message;
  // No kind is set on this entry, so it cannot be turned into an item.
  auto* kindless = message.add_channels();
  kindless->set_name("ghost");
  // A kind from a newer version, carrying a password the reader cannot recognise.
  kindless->GetReflection()->MutableUnknownFields(kindless)->AddLengthDelimited(9, "future-secret");
  *message.add_channels() = makeItemMessage(test::networkChannel("Remote"));

  // The capture has to exist before the conversion, which writes the log lines while it runs.
  test::LogCapture capture("Data Controller");
  const auto configuration = sessionConfiguration(message);
  // Two entries go in and one channel comes out: the entry without a kind is dropped and does not
  // stop the one after it.
  EXPECT_EQ(configuration.channels().size(), 1);
  const auto logged = capture.entries();
  EXPECT_TRUE(capture.contains("Unknown serialized item.")) << testing::PrintToString(logged);
  EXPECT_TRUE(capture.contains("ghost")) << testing::PrintToString(logged);
  // Field 9 is unknown to the reader, so its value cannot be matched to a password field by name.
  // It must still stay out of the log.
  for (const auto& entry : logged) expectNoSecret(entry);
}

// Analytics client that keeps events in the order they arrive. Missing properties are stored as an
// empty map, so tests can compare maps directly, but they cannot tell "none" from "empty" here.
class RecordingAnalytics : public AnalyticsClient {
 public:
  void track(const QString& event, const std::optional<QVariantMap>& properties) override {
    events.append({event, properties.value_or(QVariantMap())});
  }
  QList<std::pair<QString, QVariantMap>> events;
};

class AnalyticsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the recorder starts empty. Setting the
  // client back to nullptr afterwards keeps events of later tests away from it.
  void SetUp() override { DiagnosticsClients::setAnalytics(recorder); }
  void TearDown() override { DiagnosticsClients::setAnalytics(nullptr); }
  std::shared_ptr<RecordingAnalytics> recorder = std::make_shared<RecordingAnalytics>();
};

TEST_F(AnalyticsTest, ItemPropertiesTable) {
  auto withDevice = test::localChannel("A");
  withDevice.source = LocalAudioSource{test::device("d", "Desk", 3), std::nullopt, false, ""};
  withDevice.keywords = {test::keyword("x")};
  auto network = test::networkChannel("N");
  network.keywords = {test::keyword("x")};
  // With this one cleared and the machine password kept, the expected map shows one flag of each
  // value.
  std::get<NetworkChannelSource>(network.source).channelPassword.clear();

  struct Case {
    const char* what;
    CommunicationItem item;
    // Compared as a whole map, so an additional property fails the row just as a missing one does.
    QVariantMap expected;
  };
  const Case cases[] = {
      {"local without device", test::localChannel("L"),
       {{"Source", "Local"}, {"Manufacturer", "Unknown"}, {"Input Count", 0LL}, {"Keyword Count", 0LL}}},
      {"local with device", withDevice,
       {{"Source", "Local"}, {"Manufacturer", "Maker"}, {"Input Count", 3LL}, {"Keyword Count", 1LL}}},
      {"network: no keyword count, password flags only", network,
       {{"Source", "Network"}, {"Has Machine Password", true}, {"Has Channel Password", false}}},
      {"empty group", test::group("G", {}), {{"Count", 0LL}, {"Keyword Count", 0LL}}},
  };
  for (const auto& c : cases) EXPECT_EQ(analyticProperties(c.item), c.expected) << c.what;
}

TEST_F(AnalyticsTest, EditsReportAddAndRemove) {
  SessionConfiguration configuration;
  const auto a = test::localChannel("A");
  const auto g = test::group("G", {a.id});
  configuration.add(a);
  configuration.add(g);
  // Removing an item that is not there must report nothing; otherwise the names below would hold a
  // third removal.
  configuration.remove(test::localChannel("not there"));
  // Takes out both A and the group, with one event each. The group's event comes last, and its
  // Count of 1 is the membership it had before A went.
  configuration.removeGroupWithMembers(g);

  QStringList names;
  for (const auto& [name, properties] : recorder->events) names << name;
  EXPECT_EQ(names, (QStringList{"Add Item", "Add Item", "Remove Item", "Remove Item"}));
  EXPECT_EQ(recorder->events[3].second.value("Count"), 1LL);  // only the group, once
  EXPECT_TRUE(configuration.channels().isEmpty());
}

TEST_F(AnalyticsTest, DeviceAndConfigurationCounts) {
  trackInputDevicesChanged({});
  // An empty device list still sends the summary event, with a count of 0.
  ASSERT_EQ(recorder->events.size(), 1);
  EXPECT_EQ(recorder->events[0].first, "Input Devices Changed");
  EXPECT_EQ(recorder->events[0].second.value("Count"), 0LL);

  recorder->events.clear();
  trackInputDevicesChanged({test::device("1", "One"), test::device("2", "Two")});
  // Two devices give three events: the summary and one for each device, the last being for "Two".
  ASSERT_EQ(recorder->events.size(), 3);
  EXPECT_EQ(recorder->events[2].second, (QVariantMap{{"Name", "Two"}, {"Manufacturer", "Maker"}}));

  const auto a = test::localChannel("A");
  const SessionConfiguration configuration(QUuid::createUuid(), "C", {a, test::localChannel("B"), test::group("G", {})},
                                           {}, {});
  // The total of 3 is one group plus two channels. The 4 is passed in by the caller, since one
  // configuration cannot know how many there are.
  EXPECT_EQ(configurationAnalyticProperties(configuration, 4),
            (QVariantMap{{"Total Count", 3LL}, {"Group Count", 1LL}, {"Channel Count", 2LL},
                         {"Configuration Count", 4LL}}));
}

}  // namespace
}  // namespace quorvel
