#pragma once

#include "NetworkBroadcast/SharingMessages.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

namespace quorvel {

// One group of channels another machine shares, as a subscriber sees it.
struct SharedGroupInfo {
  QString id;
  QString name;
  QStringList channelIDs;
  QString colorHex;
  bool requiresPassword = false;

  static SharedGroupInfo fromMessage(const sharing::SharedGroupInfo& message);
  nlohmann::json toJson() const;
  // Every key is required ("group_id", "group_name", "channel_ids", "color_hex", "requires_password").
  static tl::expected<SharedGroupInfo, QString> fromJson(const nlohmann::json& json);

  friend bool operator==(const SharedGroupInfo&, const SharedGroupInfo&) = default;
};

}  // namespace quorvel
