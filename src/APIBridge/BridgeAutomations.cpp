#include "APIBridge/BridgeAutomations.h"

#include "APIBridge/AutomationAPIConversion.h"
#include "APIBridge/RequestBody.h"
#include "Automation/AutomationConversion.h"
#include "Data/DataController.h"

namespace quorvel {

namespace {

// Applies the given fields of a create or update request to a stored automation; the
// trigger is converted before the actions, and nothing is returned changed on an error.
APIResult<QVAutomation> applyAutomationBody(const APIRecord& json, QVAutomation message) {
  RequestBody body(json);
  const auto name = body.string("name");
  const auto enabled = body.boolean("enabled");
  const auto policy = body.string("executionPolicy");
  const auto trigger = body.object("trigger");
  const auto actions = body.objects("actions");
  if (body.error()) return BridgeContext::refused(*body.error());

  // What the API form does not show is taken from the stored automation: the step at the same
  // place, when it is of the same kind, and a trigger of the same kind.
  const Automation stored = automationFromMessage(message);
  std::optional<AutomationTrigger> convertedTrigger;
  if (trigger) {
    auto converted = AutomationAPIConversion::makeAutomationTrigger(*trigger, &stored.trigger);
    if (!converted) return BridgeContext::refused(converted.error());
    convertedTrigger = std::move(*converted);
  }
  std::optional<std::vector<SequencedAutomationAction>> steps;
  if (actions) {
    steps.emplace();
    for (std::size_t i = 0; i < actions->size(); ++i) {
      const SequencedAutomationAction* was = i < stored.actions.size() ? &stored.actions[i] : nullptr;
      auto step = AutomationAPIConversion::makeSequencedAction((*actions)[i], was);
      if (!step) return BridgeContext::refused(step.error());
      steps->push_back(std::move(*step));
    }
  }

  if (name) message.set_name(*name);
  if (enabled) message.set_enable(*enabled);
  if (policy) {
    message.set_execution_policy(AutomationAPIConversion::policy(*policy) == AutomationExecutionPolicy::ignoreIfRunning
                                     ? QVAutomation::EXECUTION_POLICY_IGNORE_IF_RUNNING
                                     : QVAutomation::EXECUTION_POLICY_CANCEL_AND_RESTART);
  }
  if (convertedTrigger) *message.mutable_trigger() = makeTriggerMessage(*convertedTrigger);
  if (steps) {
    message.clear_actions();
    for (const auto& step : *steps) {
      auto* added = message.add_actions();
      added->set_delay(step.delay);
      *added->mutable_action() = makeActionMessage(step.action);
    }
  }
  return message;
}

APIRecord automationRecord(const QVAutomation& message) {
  return AutomationAPIConversion::makeAPIAutomation(automationFromMessage(message));
}

}  // namespace

APIResult<APIRecord> BridgeAutomations::createAutomation(const APIRecord& json) const {
  RequestBody body(json);
  const auto name = body.string("name");
  const bool hasTrigger = body.has("trigger");
  if (body.error()) return BridgeContext::refused(*body.error());
  if (!name) return BridgeContext::refused(APIError::badRequest("'name' is required"));
  if (!hasTrigger) return BridgeContext::refused(APIError::badRequest("'trigger' is required"));

  Automation fresh;
  fresh.actions.clear();
  auto message = applyAutomationBody(json, makeAutomationMessage(fresh));
  if (!message) return BridgeContext::refused(message.error());
  auto copy = context_.data().configuration();
  auto automations = copy.automations();
  automations.append(*message);
  copy.setAutomations(std::move(automations));
  context_.data().setConfiguration(std::move(copy));
  return automationRecord(*message);
}

APIResult<APIRecord> BridgeAutomations::updateAutomation(const std::string& id, const APIRecord& json) const {
  return context_.edit(BridgeContext::automations, context_.resolveAutomation(id),
                       [&](QList<QVAutomation>& automations, qsizetype index) -> APIResult<APIRecord> {
                         auto message = applyAutomationBody(json, automations[index]);
                         if (!message) return BridgeContext::refused(message.error());
                         automations[index] = *message;
                         return automationRecord(*message);
                       });
}

APIResult<void> BridgeAutomations::deleteAutomation(const std::string& id) const {
  return context_.edit(BridgeContext::automations, context_.resolveAutomation(id),
                       [](QList<QVAutomation>& automations, qsizetype index) -> APIResult<void> {
                         automations.removeAt(index);
                         return {};
                       });
}

APIResult<APIRecord> BridgeAutomations::setAutomationEnabled(const std::string& id, bool enabled) const {
  const auto resolved = context_.resolveAutomation(id);
  const auto changed = context_.edit(BridgeContext::automations, resolved,
                                     [&](QList<QVAutomation>& automations, qsizetype index) -> APIResult<void> {
                                       automations[index].set_enable(enabled);
                                       return {};
                                     });
  if (!changed) return BridgeContext::refused(changed.error());
  // Answered as stored, which tells identically named copies apart.
  for (const auto& message : context_.data().configuration().automations()) {
    if (BridgeContext::automations.names(message, *resolved)) return automationRecord(message);
  }
  return BridgeContext::notFound();
}

APIResult<void> BridgeAutomations::triggerAutomation(const std::string& id) const {
  const auto resolved = context_.resolveAutomation(id);
  if (!resolved) return BridgeContext::notFound();
  for (const auto& message : context_.data().configuration().automations()) {
    if (!BridgeContext::automations.names(message, *resolved)) continue;
    if (context_.services().runAutomation) context_.services().runAutomation(automationFromMessage(message), std::nullopt);
    return {};
  }
  return BridgeContext::notFound();
}

APIResult<void> BridgeAutomations::triggerWebhook(const std::string& path, const std::optional<std::string>& body,
                                                  const std::string& method, const APIQuery& query) const {
  WebhookAutomationEvent request;
  request.path = QString::fromStdString(path);
  if (body) request.body = QString::fromStdString(*body);
  request.method = QString::fromStdString(method);
  for (const auto& [key, value] : query) {
    request.queryParameters[QString::fromStdString(key)] = QString::fromStdString(value);
  }
  const auto& trigger = context_.services().triggerWebhook;
  if (!trigger || trigger(request) == 0) {
    return BridgeContext::refused(APIError::notFound("No automation registered for webhook path: " + path));
  }
  return {};
}

}  // namespace quorvel
