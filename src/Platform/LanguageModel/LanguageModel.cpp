#include "Platform/LanguageModel/LanguageModel.h"

#include "Platform/LanguageModel/UnavailableLanguageModel.h"

namespace quorvel {

std::shared_ptr<LanguageModel> LanguageModel::systemDefault() {
  return std::make_shared<UnavailableLanguageModel>();
}

}  // namespace quorvel
