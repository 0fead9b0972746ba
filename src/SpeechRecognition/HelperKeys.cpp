/*
 * Makes the pair of keys for a helper, hands them over as environment entries and takes them back
 * out on the other side.
 */
#include "SpeechRecognition/HelperKeys.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>
#include <cstdlib>

namespace quorvel {

namespace {

std::string randomKey() {
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  // Four 32-bit words are 16 bytes, so a key is 32 hexadecimal characters.
  return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex().toStdString();
}

}  // namespace

HelperKeys HelperKeys::generate() { return {randomKey(), randomKey()}; }

std::optional<HelperKeys> HelperKeys::takeFromEnvironment() {
  const char* client = std::getenv(kClientVariable);
  const char* helper = std::getenv(kHelperVariable);
  std::optional<HelperKeys> keys;
  // Both must be present and non-empty. The text is copied here because unsetenv may invalidate
  // the pointers from getenv.
  if (client && helper && *client && *helper) keys = HelperKeys{client, helper};
  ::unsetenv(kClientVariable);
  ::unsetenv(kHelperVariable);
  return keys;
}

std::vector<std::string> HelperKeys::environment() const {
  return {std::string(kClientVariable) + "=" + client, std::string(kHelperVariable) + "=" + helper};
}

}  // namespace quorvel
