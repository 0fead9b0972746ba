/*
 * Takes a configuration file from disk to a configuration ready to be added. The steps run in
 * order: readFile() bounds the size, decode() refuses unusable content as a whole, and prepare()
 * converts the message, drops group members without a channel and resolves an id clash with the
 * saved configurations. The first two report failures as typed errors; the last cannot fail and
 * reports only how many members it left out.
 */
#include "Data/ConfigurationImport.h"

#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/OutsideTextCheck.h"
#include "Model/ConfigurationConversion.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quorvel {

tl::expected<QByteArray, ConfigurationImportError> ConfigurationImport::readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return tl::unexpected(ConfigurationImportError{ConfigurationImportError::Kind::fileRead, file.errorString(), {}});
  }
  if (file.size() > kMaximumFileSize) {
    return tl::unexpected(ConfigurationImportError{ConfigurationImportError::Kind::tooLarge, {}, {}});
  }
  // Asks for one byte more than allowed, so a file that grew after the size check, or whose
  // reported size was too small, is still noticed without reading all of it.
  auto data = file.read(kMaximumFileSize + 1);
  if (file.error() != QFileDevice::NoError) {
    return tl::unexpected(ConfigurationImportError{ConfigurationImportError::Kind::fileRead, file.errorString(), {}});
  }
  if (data.size() > kMaximumFileSize) {
    return tl::unexpected(ConfigurationImportError{ConfigurationImportError::Kind::tooLarge, {}, {}});
  }
  return data;
}

QString ConfigurationImport::nameForFile(const QString& path) {
  // Only the last extension goes: "show.v2.json" gives "show.v2".
  return QFileInfo(path).completeBaseName();
}

tl::expected<QVConfiguration, ConfigurationImportError> ConfigurationImport::decode(
    const QByteArray& data, const std::optional<QString>& name) {
  if (data.trimmed().isEmpty()) {
    return tl::unexpected(ConfigurationImportError{ConfigurationImportError::Kind::empty, {}, {}});
  }
  auto decoded = MessageCodec::decodeJson<QVConfiguration>(data);
  if (!decoded) {
    return tl::unexpected(ConfigurationImportError{ConfigurationImportError::Kind::malformed, {}, decoded.error()});
  }
  // Refused as a whole: what is left after dropping the strange parts is not what the file meant.
  const auto withoutKind = std::count_if(decoded->channels().begin(), decoded->channels().end(), [](const auto& item) {
    return item.kind_case() == QVCommunicationItem::KIND_NOT_SET;
  });
  if (withoutKind > 0) {
    return tl::unexpected(
        ConfigurationImportError{ConfigurationImportError::Kind::itemsWithoutKind, {}, {}, qsizetype(withoutKind)});
  }
  if (!ConfigurationLimits::itemsFit(decoded->channels_size())) {
    return tl::unexpected(
        ConfigurationImportError{ConfigurationImportError::Kind::tooManyItems, {}, {}, decoded->channels_size()});
  }
  // Set before the length check, so the given name is checked as well, and an overlong stored name
  // does no harm once it is replaced.
  if (name) decoded->set_name(name->toStdString());
  if (auto overlong = OutsideTextCheck::overlong(*decoded)) {
    return tl::unexpected(ConfigurationImportError{ConfigurationImportError::Kind::malformed, *overlong, {}});
  }
  return std::move(*decoded);
}

namespace {
// Counts memberships, not channels: a channel listed in two groups counts twice.
qsizetype memberCount(const SessionConfiguration& configuration) {
  qsizetype count = 0;
  for (const auto& group : configuration.communicationGroups()) count += group.channels.size();
  return count;
}
}  // namespace

std::optional<QString> ConfigurationImport::Prepared::note() const { return membersLeftOutNote(droppedMembers); }

std::optional<QString> ConfigurationImport::membersLeftOutNote(qsizetype count) {
  if (count <= 0) return std::nullopt;
  return count == 1 ? QStringLiteral("1 group member that names no channel of the configuration was left out.")
                    : QStringLiteral("%1 group members that name no channel of the configuration were left out.")
                          .arg(count);
}

ConfigurationImport::Prepared ConfigurationImport::prepare(const QVConfiguration& message,
                                                           const QList<SessionConfiguration>& saved) {
  Prepared prepared{sessionConfiguration(message)};
  auto& configuration = prepared.configuration;
  const qsizetype members = memberCount(configuration);
  // A member naming no channel here stands for nothing; kept, it would be exported back as such.
  configuration.setChannels(configuration.channels());
  // Five memberships before and three after give 2 left out.
  prepared.droppedMembers = members - memberCount(configuration);
  for (const auto& existing : saved) {
    // Compares the id as stored in the file. The copy has a new id, so the search ends at the
    // first match.
    if (existing.id() == configuration.id()) {
      configuration = configuration.copyWithNewIDs();
      break;
    }
  }
  return prepared;
}

}  // namespace quorvel
