/*
 * Manages the saved configurations for the local API. The data controller holds a saved list and,
 * apart from it, an active configuration, so a rename has to reach both and a delete must check
 * which one is active. Calls that take an id resolve it to a UUID first and then look that UUID up
 * in the saved list. Import alone answers through a callback, after its run has finished; the
 * others return their result directly.
 */
#include "APIBridge/BridgeConfigurations.h"

#include "APIBridge/APIDataSourceBridge.h"
#include "Data/ConfigurationImport.h"
#include "Data/ConfigurationImportRun.h"
#include "Data/DataController.h"
#include "DocumentSchema/MessageCodec.h"
#include "Model/ConfigurationConversion.h"

#include <QByteArray>

namespace quorvel {

APIResult<APISessionConfiguration> BridgeConfigurations::createConfiguration(const std::string& name) const {
  // The new UUID is what sets this entry apart, as the name is not compared with existing ones.
  // The configuration is saved but not made active.
  SessionConfiguration configuration(QUuid::createUuid(), QString::fromStdString(name), {}, {}, {});
  context_.data().modifyConfigurations([&](QList<SessionConfiguration>& list) { list.append(configuration); });
  return APIDataSourceBridge::makeAPISessionConfiguration(configuration);
}

APIResult<APISessionConfiguration> BridgeConfigurations::updateConfiguration(const std::string& id,
                                                                             const std::string& name) const {
  auto& data = context_.data();
  const QString newName = QString::fromStdString(name);
  // The edit answers with the UUID, which the steps below use to find the active copy and the
  // saved entry again.
  const auto renamed = context_.edit(BridgeContext::configurations, context_.resolveConfiguration(id),
                                     [&](QList<SessionConfiguration>& list, qsizetype index) -> APIResult<QUuid> {
                                       list[index].setName(newName);
                                       return list[index].id();
                                     });
  if (!renamed) return BridgeContext::refused(renamed.error());
  // The active configuration is a copy of its saved one and takes the new name too.
  if (data.configuration().id() == *renamed && data.configuration().name() != newName) {
    // Reached only when the active name differs, so a rename that changes nothing does not set the
    // active configuration again.
    auto active = data.configuration();
    active.setName(newName);
    data.setConfiguration(std::move(active));
  }
  // Read again after the change, so that the answer shows the entry as stored.
  for (const auto& configuration : data.configurations()) {
    if (configuration.id() == *renamed) return APIDataSourceBridge::makeAPISessionConfiguration(configuration);
  }
  return BridgeContext::notFound();
}

APIResult<void> BridgeConfigurations::deleteConfiguration(const std::string& id) const {
  const auto resolved = context_.resolveConfiguration(id);
  // An unresolved id passes this test and is answered as not found by remove.
  if (resolved && context_.data().configuration().id() == *resolved) {
    return BridgeContext::refused(APIError::conflict("Cannot delete the active configuration"));
  }
  return context_.remove(BridgeContext::configurations, resolved);
}

APIResult<APISessionConfiguration> BridgeConfigurations::activateConfiguration(const std::string& id) const {
  const auto resolved = context_.resolveConfiguration(id);
  if (!resolved) return BridgeContext::notFound();
  for (const auto& configuration : context_.data().configurations()) {
    if (configuration.id() != *resolved) continue;
    // Copied first, because setting the active configuration may change the list this reference
    // points into.
    const SessionConfiguration chosen = configuration;
    context_.data().setConfiguration(chosen);
    return APIDataSourceBridge::makeAPISessionConfiguration(chosen);
  }
  return BridgeContext::notFound();
}

void BridgeConfigurations::importConfiguration(const std::string& base64Data, const std::optional<std::string>& name,
                                               APIDataSource::Reply<APIResult<APISessionConfiguration>> reply) const {
  // With this option a character outside the alphabet fails the decoding; by default Qt would skip
  // it and return altered bytes.
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64Data),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return reply(BridgeContext::refused(APIError::badRequest("Invalid base64 data")));
  std::optional<QString> newName;
  if (name) newName = QString::fromStdString(*name);
  // Both callbacks own what they need: the bytes and the name are copied and the reply is moved
  // in. The parameters are references that may be gone by the time the run calls back.
  ConfigurationImportRun::start(
      context_.data(), [data = *decoded, newName] { return ConfigurationImport::decode(data, newName); },
      [reply = std::move(reply)](const ConfigurationImportRun::Result& prepared) {
        // Each path through this callback replies once, either with the refusal or with the
        // record.
        if (!prepared) return reply(BridgeContext::refused(APIError::other(prepared.error().description().toStdString())));
        auto record = APIDataSourceBridge::makeAPISessionConfiguration(prepared->configuration);
        // The note is extra information on a successful import, so it travels in the record and
        // not as an error.
        if (const auto note = prepared->note()) record.note = note->toStdString();
        reply(std::move(record));
      });
}

// Exports the saved entry, even when the id is that of the active configuration. The content is
// the configuration message as JSON, wrapped in base64, the same text encoding that
// importConfiguration takes off first.
APIResult<APIExportConfiguration> BridgeConfigurations::exportConfiguration(const std::string& id) const {
  const auto resolved = context_.resolveConfiguration(id);
  if (!resolved) return BridgeContext::notFound();
  for (const auto& configuration : context_.data().configurations()) {
    if (configuration.id() != *resolved) continue;
    auto json = MessageCodec::encodeJson(makeConfigurationMessage(configuration));
    if (!json) return BridgeContext::refused(APIError::other(json.error().description().toStdString()));
    return APIExportConfiguration{configuration.name().toStdString(),
                                  QByteArray::fromStdString(*json).toBase64().toStdString(), std::nullopt};
  }
  return BridgeContext::notFound();
}

}  // namespace quorvel
