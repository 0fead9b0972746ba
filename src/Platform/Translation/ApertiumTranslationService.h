#pragma once

#include "Platform/Translation/ApertiumModeCatalog.h"
#include "Platform/Translation/TranslationService.h"

#include <QString>

#include <chrono>

namespace quorvel {

// Batch translation with Apertium: each batch is one run of the `apertium` program with a
// fixed argument list (no shell), on a worker thread of Qt's global pool. The installed
// language pairs are the languages it offers.
class ApertiumTranslationService final : public TranslationService {
 public:
  struct Options {
    QString program = QStringLiteral("apertium");
    QString dataDirectory = ApertiumModeCatalog::defaultDataDirectory();
    std::chrono::milliseconds timeout = std::chrono::minutes(2);
  };

  ApertiumTranslationService();
  explicit ApertiumTranslationService(Options options);

  const ApertiumModeCatalog& catalog() const { return catalog_; }

  bool supports(const TranslationLanguage& source, const TranslationLanguage& target) const override;
  QFuture<BatchResult> translate(const TranslationConfiguration& configuration,
                                 std::vector<TranslationRequest> requests) override;

  // The same work on the calling thread (what translate runs on its worker).
  static BatchResult translateNow(const Options& options, const TranslationConfiguration& configuration,
                                  const std::vector<TranslationRequest>& requests);

 private:
  Options options_;
  ApertiumModeCatalog catalog_;
};

}  // namespace quorvel
