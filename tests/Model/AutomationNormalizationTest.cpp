/*
 * Checks the canonical form that stored automations are brought into. Messages are built by the
 * two helpers, then passed either straight to normalizedAutomation or through sessionConfiguration
 * and back with makeConfigurationMessage. The cases cover identifiers, legacy and unknown fields,
 * webhook paths and non-finite numbers, and a second reading must not change what the first one
 * settled.
 */
#include "Model/AutomationLimits.h"
#include "Model/AutomationNormalization.h"
#include "Model/ConfigurationConversion.h"
#include "Model/WebhookPath.h"

#include "DocumentSchema/MessageEquality.h"
#include "DocumentSchema/PlatformConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QVAutomation webhookAutomation(const std::string& id, const std::string& path) {
  QVAutomation automation;
  // An empty id leaves the identifier field unset rather than set to an empty string, so callers
  // can test the absent case.
  if (!id.empty()) automation.mutable_identifier()->set_string(id);
  automation.set_name("Door");
  automation.set_enable(true);
  automation.mutable_trigger()->mutable_http_webhook()->set_path(path);
  return automation;
}

QVConfiguration configurationHolding(const QVAutomation& automation) {
  QVConfiguration configuration;
  configuration.set_name("Imported");
  *configuration.add_automations() = automation;
  return configuration;
}

TEST(AutomationNormalization, AnAutomationWithoutAValidIdKeepsOneIdentityFromItsFirstReading) {
  // The ids stand for an absent, a malformed and a braced identifier. Which UUID comes out is not
  // checked, only that there is one and that it survives a write and a second reading.
  for (const std::string id : {"", "not-a-uuid", "{6F9619FF-8B86-D011-B42D-00CF4FC964FF}"}) {
    const auto read = sessionConfiguration(configurationHolding(webhookAutomation(id, "door")));
    ASSERT_EQ(read.automations().size(), 1);
    const auto given = foundationUUID(read.automations()[0].identifier());
    ASSERT_TRUE(given) << id;
    // Written and read again (a save and the next start), the identity stays.
    const auto again = sessionConfiguration(makeConfigurationMessage(read));
    EXPECT_EQ(foundationUUID(again.automations()[0].identifier()), given) << id;
    // Comparing the whole automation catches any other field that would drift between readings.
    EXPECT_EQ(again.automations()[0], read.automations()[0]);
  }
}

TEST(AutomationNormalization, IdsAreWrittenUpperCaseAndUnreadableOnesAreLeftAlone) {
  QVAutomation automation = webhookAutomation("6f9619ff-8b86-d011-b42d-00cf4fc964ff", "door");
  auto* select = automation.add_actions()->mutable_action()->mutable_select_channel();
  select->mutable_channel_id()->set_string("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
  auto* send = automation.add_actions()->mutable_action()->mutable_osc_send()->mutable_osc_send();
  // This text is no UUID, so it must come through unchanged instead of being upper-cased or
  // replaced.
  send->mutable_destination_id()->set_string("every destination");
  const QVAutomation normalized = normalizedAutomation(automation);
  EXPECT_EQ(normalized.identifier().string(), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
  EXPECT_EQ(normalized.actions(0).action().select_channel().channel_id().string(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
  EXPECT_EQ(normalized.actions(1).action().osc_send().osc_send().destination_id().string(), "every destination");
}

TEST(AutomationNormalization, LegacyActionAndUnknownFieldsDoNotSurvive) {
  QVAutomation automation = webhookAutomation("6F9619FF-8B86-D011-B42D-00CF4FC964FF", "door");
  automation.mutable_action()->mutable_show_window();
  std::string bytes = automation.SerializeAsString();
  // The tag bytes F8 07 decode to 0x78 + (7 << 7) = 1016, which is 127 << 3 with wire type 0.
  // Appending works because a protobuf message is a plain sequence of fields. The explicit length
  // 3 fixes how many bytes are added.
  bytes += std::string("\xF8\x07\x2A", 3);  // field 127, varint 42: unknown to this version
  QVAutomation withUnknown;
  ASSERT_TRUE(withUnknown.ParseFromString(bytes));
  // Without this check the final assertion could pass simply because the extra field never
  // arrived.
  ASSERT_FALSE(withUnknown.GetReflection()->GetUnknownFields(withUnknown).empty());

  const QVAutomation normalized = normalizedAutomation(withUnknown);
  EXPECT_FALSE(normalized.has_action());
  ASSERT_EQ(normalized.actions_size(), 1);  // the legacy action became the only step
  EXPECT_TRUE(normalized.actions(0).action().has_show_window());
  EXPECT_TRUE(normalized.GetReflection()->GetUnknownFields(normalized).empty());

  // With steps present, the legacy action is simply dropped.
  QVAutomation withSteps = webhookAutomation("6F9619FF-8B86-D011-B42D-00CF4FC964FF", "door");
  // The legacy action and the step differ in kind, so the result shows which of them was kept.
  withSteps.mutable_action()->mutable_hide_window();
  withSteps.add_actions()->mutable_action()->mutable_show_window();
  const QVAutomation kept = normalizedAutomation(withSteps);
  EXPECT_FALSE(kept.has_action());
  ASSERT_EQ(kept.actions_size(), 1);
  EXPECT_TRUE(kept.actions(0).action().has_show_window());
}

TEST(AutomationNormalization, WebhookPathsTakeOneForm) {
  struct Case {
    const char* given;
    const char* normalized;
  };
  // Leading and trailing slashes go and inner runs shrink to one, so "/scene//go/" becomes
  // "scene/go" and "///" becomes empty. Letter case and spaces stay as given.
  const Case cases[] = {
      {"door", "door"},   {"/door", "door"},           {"//door//", "door"},   {"/scene//go/", "scene/go"},
      {"", ""},           {"///", ""},                 {"Door", "Door"},       {"a b/c", "a b/c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalizedWebhookPath(QString::fromUtf8(c.given)), QString::fromUtf8(c.normalized)) << c.given;
    // The same table runs through a whole automation, so the stored path and the standalone
    // function must agree.
    EXPECT_EQ(normalizedAutomation(webhookAutomation("", c.given)).trigger().http_webhook().path(), c.normalized)
        << c.given;
  }
}

// Only what no run can use is replaced; every finite number stays as stored, the limits
// being the executor's.
TEST(AutomationNormalization, NonFiniteNumbersTakeTheValuesRunsUse) {
  // The limit is converted to seconds as a double, the unit and type the message fields are
  // compared in.
  const double longest = double(std::chrono::duration_cast<std::chrono::seconds>(AutomationLimits::kLongestDelay).count());
  struct Case {
    double stored;
    double delay, flashDuration, cooldown, fontSize, httpTimeout, rampDuration;
  };
  // Positive infinity becomes the longest delay for delay and cooldown, while negative infinity
  // and NaN become 0 there. The other four fields take one fixed value for all three. A negative
  // delay becomes 0, yet -3 stays in the remaining fields, and 1e12 passes unclamped everywhere.
  const Case cases[] = {
      {kInf, longest, 0.5, longest, 34, 30, 0},
      {-kInf, 0, 0.5, 0, 34, 30, 0},
      {kNaN, 0, 0.5, 0, 34, 30, 0},
      {2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5},
      {1e12, 1e12, 1e12, 1e12, 1e12, 1e12, 1e12},
      {900, 900, 900, 900, 900, 900, 900},
      {0, 0, 0, 0, 0, 0, 0},
      {-3, 0, -3, -3, -3, -3, -3},
  };
  for (const auto& c : cases) {
    // One stored number goes into six fields spread over three steps: flash window at index 0,
    // HTTP request at 1, MIDI ramp at 2. The reads below depend on that order.
    QVAutomation automation = webhookAutomation("", "door");
    auto* flashStep = automation.add_actions();
    flashStep->set_delay(c.stored);
    auto* flash = flashStep->mutable_action()->mutable_flash_window();
    flash->set_duration(c.stored);
    flash->set_cooldown(c.stored);
    flash->set_font_size(c.stored);
    automation.add_actions()->mutable_action()->mutable_http_request()->set_timeout(c.stored);
    automation.add_actions()->mutable_action()->mutable_midi_send()->mutable_command()->mutable_event()
        ->mutable_control_change_ramp()->set_duration(c.stored);

    const QVAutomation normalized = normalizedAutomation(automation);
    const auto& f = normalized.actions(0).action().flash_window();
    // The comparisons are exact, and a NaN that slipped through would fail them because it equals
    // nothing.
    EXPECT_EQ(normalized.actions(0).delay(), c.delay) << c.stored;
    EXPECT_EQ(f.duration(), c.flashDuration) << c.stored;
    EXPECT_EQ(f.cooldown(), c.cooldown) << c.stored;
    EXPECT_EQ(f.font_size(), c.fontSize) << c.stored;
    EXPECT_EQ(normalized.actions(1).action().http_request().timeout(), c.httpTimeout) << c.stored;
    EXPECT_EQ(normalized.actions(2).action().midi_send().command().event().control_change_ramp().duration(),
              c.rampDuration)
        << c.stored;
  }
}

}  // namespace
}  // namespace quorvel
