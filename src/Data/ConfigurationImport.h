#pragma once

#include "Data/ConfigurationImportError.h"
#include "DocumentSchema/DocumentTypes.h"
#include "Model/SessionConfiguration.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <tl/expected.hpp>

namespace quorvel {

// Reading and preparing a session configuration file for import.
struct ConfigurationImport {
  static constexpr qint64 kMaximumFileSize = 64 * 1024 * 1024;

  // The file's whole contents.
  static tl::expected<QByteArray, ConfigurationImportError> readFile(const QString& path);
  // The configuration name a file stands for: its last path component without extension.
  static QString nameForFile(const QString& path);
  // Decodes one configuration from its JSON (unknown keys, lists where an item belongs,
  // items without a kind and more items than a configuration holds refused; nesting limit
  // 100; texts within the outside-text bounds); the name, when given, replaces the stored one.
  static tl::expected<QVConfiguration, ConfigurationImportError> decode(const QByteArray& data,
                                                                        const std::optional<QString>& name);
  struct Prepared {
    SessionConfiguration configuration;
    // Group members left out because they name no channel of the configuration.
    qsizetype droppedMembers = 0;
    // A sentence for the person who imported, when something was left out.
    std::optional<QString> note() const;
  };
  // The sentence that says `count` group members were left out for naming no channel of the
  // configuration; none for 0.
  static std::optional<QString> membersLeftOutNote(qsizetype count);
  // The configuration to add: as stored, or, when a saved configuration has its id, a copy
  // with fresh configuration and item ids and its automations following the items; group
  // members that name no channel of it are left out either way.
  static Prepared prepare(const QVConfiguration& message, const QList<SessionConfiguration>& saved);
};

}  // namespace quorvel
