/*
 * Gives availability queries and prompts the same reason text, so the two cannot drift apart.
 */
#include "Platform/LanguageModel/UnavailableLanguageModel.h"

namespace quorvel {

namespace {

class UnavailableSession final : public LanguageModelSession {
 public:
  // Completes on the caller's thread before returning, so a caller must not hold a non-recursive
  // lock that its completion also takes.
  void respond(const QString&, const GenerationOptions&, Completion completion) override {
    completion(tl::unexpected(
        LanguageModelError{LanguageModelError::Kind::unavailable, UnavailableLanguageModel::reason()}));
  }
};

}  // namespace

QString UnavailableLanguageModel::reason() {
  return QStringLiteral("This system has no on-device language model, so language modes cannot restyle the transcript.");
}

LanguageModelAvailability UnavailableLanguageModel::availability() const {
  return LanguageModelAvailability::unavailable(reason());
}

std::unique_ptr<LanguageModelSession> UnavailableLanguageModel::makeSession(const QString&) {
  return std::make_unique<UnavailableSession>();
}

}  // namespace quorvel
