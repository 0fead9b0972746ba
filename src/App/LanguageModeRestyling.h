#pragma once

#include "Data/EntryRestyling.h"

#include <QObject>

#include <memory>

namespace quorvel {

class LanguageModeService;

// The data controller's restyling of finished entries, done by the language-mode service.
// Made on the main thread; answers there, and never after it is gone.
class LanguageModeRestyling final : public EntryRestyling {
 public:
  explicit LanguageModeRestyling(std::shared_ptr<LanguageModeService> service);
  ~LanguageModeRestyling() override;

  void transformEntry(const QUuid& entryID, const QString& text, LanguageMode mode,
                      std::function<void(std::optional<QString>)> done) override;

 private:
  std::shared_ptr<LanguageModeService> service_;
  // The thread the answers are delivered on; pending answers are dropped with it.
  QObject receiver_;
};

}  // namespace quorvel
