// Feeds arbitrary input to the two decoders that read outside data: the stored document
// (binary) and session configuration files (JSON). The first byte picks the decoder.
// Whatever decodes must encode again and decode again; nothing may crash.
#include "DocumentSchema/DocumentMigration.h"
#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/MessageEquality.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvel;

namespace {

void fuzzDocument(std::string_view input) {
  const auto doc = MessageCodec::decodeBinary<QVDocument>(input);
  if (!doc) return;
  const auto bytes = MessageCodec::encodeBinary(*doc);
  if (!bytes) std::abort();
  const auto again = MessageCodec::decodeBinary<QVDocument>(std::string_view(*bytes));
  if (!again) std::abort();
  (void)messageHash(*again);
  (void)messagesEqual(*again, *doc);
  (void)MessageCodec::encodeJson(*doc);
  const QVDocument migrated = migrateLoadedDocument(*doc);
  const QVDocument mirrored = mirrorLegacyChannelFields(migrated);
  if (!messagesEqual(mirrorLegacyChannelFields(mirrored), mirrored) && messagesEqual(mirrored, mirrored)) std::abort();
  (void)MessageCodec::encodeBinary(mirrored);
}

void fuzzConfiguration(std::string_view input) {
  const auto config = MessageCodec::decodeJson<QVConfiguration>(input);
  if (!config) return;
  const auto json = MessageCodec::encodeJson(*config);
  if (!json) std::abort();
  if (!MessageCodec::decodeJson<QVConfiguration>(std::string_view(*json))) std::abort();
  const auto bytes = MessageCodec::encodeBinary(*config);
  if (!bytes || !MessageCodec::decodeBinary<QVConfiguration>(std::string_view(*bytes))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    fuzzDocument(rest);
  } else {
    fuzzConfiguration(rest);
  }
  return 0;
}
