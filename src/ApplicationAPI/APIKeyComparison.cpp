#include "ApplicationAPI/APIKeyComparison.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace quorvel {

bool APIKeyComparison::matches(std::string_view given, std::string_view key) {
  // Digests have one length whatever was sent, so the comparison leaks neither content nor length.
  unsigned char a[SHA256_DIGEST_LENGTH];
  unsigned char b[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), a);
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), b);
  return CRYPTO_memcmp(a, b, SHA256_DIGEST_LENGTH) == 0;
}

}  // namespace quorvel
