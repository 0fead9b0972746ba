/*
 * Compares secrets through their SHA-256 digests, so CRYPTO_memcmp reads the same 32 bytes
 * whatever the inputs' lengths; the sizes are looked at only once the digests match.
 */
#include "NetworkBroadcast/SecretCompare.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace quorvel {

bool secretsEqual(std::string_view given, std::string_view expected) {
  unsigned char a[SHA256_DIGEST_LENGTH];
  unsigned char b[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), a);
  SHA256(reinterpret_cast<const unsigned char*>(expected.data()), expected.size(), b);
  const bool digestsEqual = CRYPTO_memcmp(a, b, sizeof a) == 0;
  return digestsEqual && given.size() == expected.size();
}

}  // namespace quorvel
