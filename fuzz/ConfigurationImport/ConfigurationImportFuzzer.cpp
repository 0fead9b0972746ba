// A .qvconfig file as the import reads it, then prepared as a new configuration and as a
// copy beside a saved one with the same id (fresh ids). Nothing may crash; the copy never
// keeps an id it was told is taken.
#include "Data/ConfigurationImport.h"
#include "Model/ConfigurationConversion.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto decoded = ConfigurationImport::decode(bytes, std::nullopt);
  if (!decoded) {
    (void)decoded.error().description();
    return 0;
  }
  const auto prepared = ConfigurationImport::prepare(*decoded, {});
  (void)prepared.note();
  const SessionConfiguration& added = prepared.configuration;
  const SessionConfiguration copy = ConfigurationImport::prepare(*decoded, {added}).configuration;
  if (copy.id() == added.id()) std::abort();
  (void)makeConfigurationMessage(copy);
  (void)ConfigurationImport::decode(bytes, QStringLiteral("Renamed"));
  return 0;
}
