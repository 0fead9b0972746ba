#pragma once

#include "Platform/LanguageModel/LanguageModel.h"

namespace quorvel {

// Stands in where the system offers no on-device model: always unavailable, and any
// session it hands out fails every request with the same reason.
class UnavailableLanguageModel final : public LanguageModel {
 public:
  static QString reason();

  LanguageModelAvailability availability() const override;
  std::unique_ptr<LanguageModelSession> makeSession(const QString& instructions) override;
};

}  // namespace quorvel
