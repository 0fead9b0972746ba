#pragma once

#include "Platform/Translation/TranslationConfiguration.h"
#include "Platform/Translation/TranslationError.h"
#include "Platform/Translation/TranslationRequest.h"
#include "Platform/Translation/TranslationResponse.h"

#include <QFuture>

#include <tl/expected.hpp>

#include <vector>

namespace quorvel {

// The system's on-device batch translation.
class TranslationService {
 public:
  using BatchResult = tl::expected<std::vector<TranslationResponse>, TranslationError>;

  virtual ~TranslationService() = default;

  // Whether an installed language pair translates `source` into `target`. Cheap; callable
  // on the main thread.
  virtual bool supports(const TranslationLanguage& source, const TranslationLanguage& target) const = 0;

  // Translates the requests as one batch, off the calling thread: one response per request,
  // in request order, each with its request's client identifier.
  virtual QFuture<BatchResult> translate(const TranslationConfiguration& configuration,
                                         std::vector<TranslationRequest> requests) = 0;
};

}  // namespace quorvel
