#pragma once

#include "NetworkBroadcast/SharingMessages.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

namespace quorvel {

// One channel another machine shares, as a subscriber sees it. Names are the publisher's
// text: show them as plain text.
struct SharedChannelInfo {
  QString id;
  QString name;
  bool requiresPassword = false;
  QString languageCode;

  static SharedChannelInfo fromMessage(const sharing::SharedChannelInfo& message);
  nlohmann::json toJson() const;
  // Every key is required ("channel_id", "channel_name", "requires_password", "language_code").
  static tl::expected<SharedChannelInfo, QString> fromJson(const nlohmann::json& json);

  friend bool operator==(const SharedChannelInfo&, const SharedChannelInfo&) = default;
};

}  // namespace quorvel
