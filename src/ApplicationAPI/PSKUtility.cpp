/*
 * Makes the API key and passes its storage on to APIKeyStore, using a new store object for each
 * call.
 */
#include "ApplicationAPI/PSKUtility.h"

#include "ApplicationAPI/APIKeyStore.h"

#include <QUuid>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quorvel {

std::string PSKUtility::generateKey() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  }
  // 32 bytes encode to 44 characters, the last one a "=" of padding, plus the terminating zero
  // that EVP_EncodeBlock writes. Dropping the padding leaves 43.
  unsigned char encoded[64] = {};
  const int length = EVP_EncodeBlock(encoded, bytes, sizeof bytes);
  std::string key;
  for (int i = 0; i < length; ++i) {
    const char c = static_cast<char>(encoded[i]);
    if (c == '=') continue;
    key += c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return key;
}

bool PSKUtility::saveKey(const std::string& key) { return APIKeyStore().saveKey(key); }
std::optional<std::string> PSKUtility::loadKey() { return APIKeyStore().loadKey(); }
bool PSKUtility::deleteKey() { return APIKeyStore().deleteKey(); }

}  // namespace quorvel
