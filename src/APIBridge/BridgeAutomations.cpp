/*
 * Carries out the local API's calls on the active configuration's automations. Create and update
 * both go through applyAutomationChange, which merges a request into an automation message and
 * returns the result or a refusal; create starts from a fresh automation, update from the stored
 * one. BridgeContext resolves references and stores the changed list, while running an automation
 * or a webhook is handed to its services. Create, update and enable answer with a record converted
 * back from the message, so the caller sees what was stored and not an echo of the request.
 */
#include "APIBridge/BridgeAutomations.h"

#include "APIBridge/AutomationAPIConversion.h"
#include "Automation/AutomationConversion.h"
#include "Data/DataController.h"

namespace quorvel {

namespace {

// The fields a create or an update request gives; none for what it leaves out.
struct AutomationChange {
  // The pointers refer into the request body, so a change must not outlive it; null means the
  // field was left out.
  const std::string* name = nullptr;
  // Optional, so that an explicit false can be told from a field that was not sent.
  std::optional<bool> enabled;
  std::optional<std::string> executionPolicy;
  const APIAutomationTrigger* trigger = nullptr;
  const std::vector<APIAutomationAction>* actions = nullptr;

  // Name, trigger and actions come with every create request, so these pointers are never null
  // here.
  explicit AutomationChange(const APICreateAutomation& body)
      : name(&body.name),
        enabled(body.enabled),
        executionPolicy(body.executionPolicy),
        trigger(&body.trigger),
        actions(&body.actions) {}
  // Taking the address of the optional's content avoids a copy and turns an absent field into
  // null.
  explicit AutomationChange(const APIUpdateAutomation& body)
      : name(body.name ? &*body.name : nullptr),
        enabled(body.enabled),
        executionPolicy(body.executionPolicy),
        trigger(body.trigger ? &*body.trigger : nullptr),
        actions(body.actions ? &*body.actions : nullptr) {}
};

// Applies a request's fields to a stored automation; the trigger is converted before the
// actions, and nothing is returned changed on an error.
APIResult<QVAutomation> applyAutomationChange(const AutomationChange& change, QVAutomation message) {
  // What the API form does not show is taken from the stored automation: the step at the same
  // place, when it is of the same kind, and a trigger of the same kind.
  const Automation stored = automationFromMessage(message);
  std::optional<AutomationTrigger> convertedTrigger;
  if (change.trigger) {
    // The stored trigger is offered even when its kind may differ; the conversion decides whether
    // to start from it.
    auto converted = AutomationAPIConversion::makeAutomationTrigger(*change.trigger, &stored.trigger);
    if (!converted) return BridgeContext::refused(converted.error());
    convertedTrigger = std::move(*converted);
  }
  // Unset means the request has no actions and the stored steps stay; an empty list is set and
  // removes them all.
  std::optional<std::vector<SequencedAutomationAction>> steps;
  if (change.actions) {
    steps.emplace();
    for (std::size_t i = 0; i < change.actions->size(); ++i) {
      // Steps are paired by position. With two stored and three requested steps, indexes 0 and 1
      // get a stored counterpart, while index 2 gets null and takes defaults.
      const SequencedAutomationAction* was = i < stored.actions.size() ? &stored.actions[i] : nullptr;
      auto step = AutomationAPIConversion::makeSequencedAction((*change.actions)[i], was);
      if (!step) return BridgeContext::refused(step.error());
      steps->push_back(std::move(*step));
    }
  }

  if (change.name) message.set_name(*change.name);
  if (change.enabled) message.set_enable(*change.enabled);
  if (change.executionPolicy) {
    message.set_execution_policy(
        AutomationAPIConversion::policy(*change.executionPolicy) == AutomationExecutionPolicy::ignoreIfRunning
            ? QVAutomation::EXECUTION_POLICY_IGNORE_IF_RUNNING
            : QVAutomation::EXECUTION_POLICY_CANCEL_AND_RESTART);
  }
  if (convertedTrigger) *message.mutable_trigger() = makeTriggerMessage(*convertedTrigger);
  if (steps) {
    // Adding to a repeated field appends, so without this clear three new steps over two stored
    // ones would give five.
    message.clear_actions();
    for (const auto& step : *steps) {
      auto* added = message.add_actions();
      added->set_delay(step.delay);
      *added->mutable_action() = makeActionMessage(step.action);
    }
  }
  return message;
}

APIAutomation automationRecord(const QVAutomation& message) {
  return AutomationAPIConversion::makeAPIAutomation(automationFromMessage(message));
}

}  // namespace

APIResult<APIAutomation> BridgeAutomations::createAutomation(const APICreateAutomation& body) const {
  Automation fresh;
  // Leaves no stored step to pair with, so fields the request omits take the conversion's
  // defaults.
  fresh.actions.clear();
  auto message = applyAutomationChange(AutomationChange(body), makeAutomationMessage(fresh));
  if (!message) return BridgeContext::refused(message.error());
  context_.append(BridgeContext::automations, *message);
  return automationRecord(*message);
}

APIResult<APIAutomation> BridgeAutomations::updateAutomation(const std::string& id, const APIUpdateAutomation& body) const {
  return context_.edit(BridgeContext::automations, context_.resolveAutomation(id),
                       [&](QList<QVAutomation>& automations, qsizetype index) -> APIResult<APIAutomation> {
                         // The element is passed by value, so a refused change leaves the list as
                         // it was.
                         auto message = applyAutomationChange(AutomationChange(body), automations[index]);
                         if (!message) return BridgeContext::refused(message.error());
                         // Must happen before returning, because edit stores this list once the
                         // lambda has succeeded.
                         automations[index] = *message;
                         return automationRecord(*message);
                       });
}

APIResult<void> BridgeAutomations::deleteAutomation(const std::string& id) const {
  return context_.remove(BridgeContext::automations, context_.resolveAutomation(id));
}

APIResult<APIAutomation> BridgeAutomations::setAutomationEnabled(const std::string& id, bool enabled) const {
  const auto resolved = context_.resolveAutomation(id);
  // An unresolved id fails inside edit, so resolved holds a value wherever it is dereferenced
  // below.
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

// Runs the first automation that carries the resolved id, whether or not it is enabled: the flag
// is not looked at here.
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
    // A key given twice keeps its last value: a=1 followed by a=2 leaves 2.
    request.queryParameters[QString::fromStdString(key)] = QString::fromStdString(value);
  }
  const auto& trigger = context_.services().triggerWebhook;
  // The service returns a count, and 0 means nothing matched the path. An unset service is tested
  // first and gives the same not-found answer.
  if (!trigger || trigger(request) == 0) {
    return BridgeContext::refused(APIError::notFound("No automation registered for webhook path: " + path));
  }
  return {};
}

}  // namespace quorvel
