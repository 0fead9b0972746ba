#pragma once

#include "Platform/LanguageModel/LanguageModelAvailability.h"
#include "Platform/LanguageModel/LanguageModelSession.h"

#include <QString>

#include <memory>

namespace quorvel {

// The system's on-device language model. Thread-safe: callers on any thread may ask
// for availability and open sessions.
class LanguageModel {
 public:
  virtual ~LanguageModel() = default;

  virtual LanguageModelAvailability availability() const = 0;
  bool isAvailable() const { return availability().isAvailable; }

  // A fresh session with no tools and these instructions.
  virtual std::unique_ptr<LanguageModelSession> makeSession(const QString& instructions) = 0;

  // The default model of this system. Linux has none: it reports unavailable.
  static std::shared_ptr<LanguageModel> systemDefault();
};

}  // namespace quorvel
