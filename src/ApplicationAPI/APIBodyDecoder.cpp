#include "ApplicationAPI/APIBodyDecoder.h"

#include "ApplicationAPI/APIJSON.h"

namespace quorvel {

std::optional<nlohmann::json> APIBodyDecoder::parse(const std::string& text, std::string* description) {
  return APIJSON::decode(text, description);
}

}  // namespace quorvel
