/*
 * Passes each entry to the language-mode service and relays the result of the returned future to
 * the caller's callback.
 */
#include "App/LanguageModeRestyling.h"

#include "CommonHelpers/FutureContinuation.h"
#include "Transcript/LanguageModeService.h"

namespace quorvel {

LanguageModeRestyling::LanguageModeRestyling(std::shared_ptr<LanguageModeService> service)
    : service_(std::move(service)) {}

LanguageModeRestyling::~LanguageModeRestyling() = default;

void LanguageModeRestyling::transformEntry(const QUuid& entryID, const QString& text, LanguageMode mode,
                                           std::function<void(std::optional<QString>)> done) {
  // An empty result is passed on as it is, so the caller's callback must handle it.
  onFinished(service_->transformEntry(entryID, text, mode), &receiver_,
             [done = std::move(done)](const std::optional<QString>& result) { done(result); });
}

}  // namespace quorvel
