#pragma once

#include "DocumentSchema/CodecError.h"
#include "Model/ConfigurationLimits.h"

#include <QString>

#include <optional>

namespace quorvel {

// Why a session configuration file was not imported. Nothing was changed.
struct ConfigurationImportError {
  enum class Kind {
    fileRead,   // the file could not be read
    tooLarge,   // larger than any configuration file we accept
    empty,      // the file holds nothing
    malformed,  // not JSON, an unknown key, a wrong type or nested too deeply
    itemsWithoutKind,  // items that are neither a channel nor a group (`count` of them)
    tooManyItems,      // more items (`count`) than a configuration may hold
  };

  Kind kind = Kind::malformed;
  QString detail;
  std::optional<CodecError> codecError;
  qsizetype count = 0;

  QString description() const;
};

}  // namespace quorvel
