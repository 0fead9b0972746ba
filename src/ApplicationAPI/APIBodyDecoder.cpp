/*
 * Supplies the untemplated steps behind the decoder's templates: parsing the text and trimming
 * library messages.
 */
#include "ApplicationAPI/APIBodyDecoder.h"

#include "ApplicationAPI/APIJSON.h"

namespace quorvel {

std::optional<nlohmann::json> APIBodyDecoder::parse(const std::string& text, std::string* description) {
  return APIJSON::decode(text, description);
}

std::string APIBodyDecoder::plainMessage(const nlohmann::json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    // "[json.exception.type_error.302] type must be string" becomes "type must be string"; without
    // a closing "] " the text stays whole.
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace quorvel
