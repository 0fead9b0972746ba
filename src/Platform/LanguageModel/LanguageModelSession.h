#pragma once

#include "Platform/LanguageModel/GenerationOptions.h"
#include "Platform/LanguageModel/LanguageModelError.h"

#include <QString>

#include <tl/expected.hpp>

#include <functional>

namespace quorvel {

// One conversation with the model, opened with fixed instructions and no tools.
class LanguageModelSession {
 public:
  using Response = tl::expected<QString, LanguageModelError>;
  using Completion = std::function<void(Response)>;

  virtual ~LanguageModelSession() = default;

  // Sends one prompt. `completion` runs exactly once, on any thread (possibly before
  // respond returns). The session must outlive the call until the completion has run.
  virtual void respond(const QString& prompt, const GenerationOptions& options, Completion completion) = 0;
};

}  // namespace quorvel
