/*
 * Rewrites a stored automation into its kept form in one pass. The identifier and the legacy
 * action are settled first, then unknown fields go and UUIDs are respelled, and last the trigger
 * and each step have their values normalized. The later stages work on the migrated steps, so they
 * cover a former single action too.
 */
#include "Model/AutomationNormalization.h"

#include "DocumentSchema/DocumentMigration.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/AutomationLimits.h"
#include "Model/WebhookPath.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <cmath>

namespace quorvel {
namespace {

// Every UUID inside the message, at any depth, that parses is rewritten in canonical form.
void canonicalizeUUIDs(google::protobuf::Message& message) {
  // A UUID message ends the descent; one that does not parse keeps its stored content.
  if (auto* uuid = dynamic_cast<QVUUID*>(&message)) {
    if (auto id = foundationUUID(*uuid)) *uuid = makeUUID(*id);
    return;
  }
  const auto* reflection = message.GetReflection();
  // ListFields reports only fields that are set, so the walk never creates an empty submessage.
  // Scalars are skipped because a UUID is a message of its own.
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const auto* field : fields) {
    if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(message, field); ++i)
        canonicalizeUUIDs(*reflection->MutableRepeatedMessage(&message, field, i));
    } else {
      canonicalizeUUIDs(*reflection->MutableMessage(&message, field));
    }
  }
}

// A finite number stays as the user stored it (runs apply the limits); NaN and the infinities,
// which no document should carry on, take the value a run would use.
double finiteOr(double stored, double (*rule)(double)) { return std::isfinite(stored) ? stored : rule(stored); }

// The has_ tests come before any mutable_ call, since mutable_ would create the part it is asked
// for. Reading through midi_send().command().event() creates nothing: an unset part reads as its
// default instance.
void normalizeStoredAction(QVAutomationAction& action) {
  if (action.has_flash_window()) {
    auto* flash = action.mutable_flash_window();
    flash->set_duration(finiteOr(flash->duration(), AutomationLimits::flashDuration));
    flash->set_cooldown(finiteOr(flash->cooldown(), AutomationLimits::cooldown));
    flash->set_font_size(finiteOr(flash->font_size(), AutomationLimits::fontSize));
  } else if (action.has_http_request()) {
    auto* request = action.mutable_http_request();
    request->set_timeout(finiteOr(request->timeout(), AutomationLimits::httpTimeout));
  } else if (action.has_midi_send() && action.midi_send().command().event().has_control_change_ramp()) {
    auto* ramp = action.mutable_midi_send()->mutable_command()->mutable_event()->mutable_control_change_ramp();
    ramp->set_duration(finiteOr(ramp->duration(), AutomationLimits::rampDuration));
  }
}

// The webhook path is rewritten whatever it holds, while a ramp duration changes only when it is
// not finite.
void normalizeStoredTrigger(QVAutomationTrigger& trigger) {
  if (trigger.has_http_webhook()) {
    auto* webhook = trigger.mutable_http_webhook();
    webhook->set_path(normalizedWebhookPath(QString::fromStdString(webhook->path())).toStdString());
  } else if (trigger.has_midi_received() && trigger.midi_received().command().event().has_control_change_ramp()) {
    auto* ramp = trigger.mutable_midi_received()->mutable_command()->mutable_event()->mutable_control_change_ramp();
    ramp->set_duration(finiteOr(ramp->duration(), AutomationLimits::rampDuration));
  }
}

}  // namespace

QVAutomation normalizedAutomation(QVAutomation automation) {
  if (!foundationUUID(automation.identifier())) *automation.mutable_identifier() = makeUUID(QUuid::createUuid());
  // Has to run before clear_action(), which would otherwise drop the legacy action before it could
  // become a step.
  migrateAutomationActions(automation);
  automation.clear_action();
  automation.DiscardUnknownFields();
  canonicalizeUUIDs(automation);

  if (automation.has_trigger()) normalizeStoredTrigger(*automation.mutable_trigger());
  // For delays, -2 and NaN become 0 and Infinity becomes 315360000, while 1.5 stays. A finite
  // 400000000 also stays, although a run would wait only 315360000 seconds.
  for (auto& step : *automation.mutable_actions()) {
    // No wait reads as 0 whatever way it was stored.
    if (!(step.delay() > 0) || !std::isfinite(step.delay())) step.set_delay(AutomationLimits::stepDelay(step.delay()));
    if (step.has_action()) normalizeStoredAction(*step.mutable_action());
  }
  return automation;
}

}  // namespace quorvel
