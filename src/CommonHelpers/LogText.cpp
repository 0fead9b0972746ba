/*
 * Masks control bytes within the size limit, comparing as unsigned so that UTF-8 bytes from 0x80
 * up pass unchanged.
 */
#include "CommonHelpers/LogText.h"

namespace quorvel {

std::string remoteLogText(std::string_view text) {
  constexpr std::size_t kLimit = 200;
  std::string out;
  out.reserve(std::min(text.size(), kLimit));
  for (char c : text.substr(0, kLimit)) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  return out;
}

}  // namespace quorvel
