#pragma once

#include "DocumentSchema/CodecError.h"

#include <QString>

#include <optional>

namespace quorvel {

// Why a session configuration file could not be read or written.
struct ConfigurationDocumentError {
  enum class Kind {
    invalidFileType = 0,  // not a session configuration file
    noData = 1,           // no regular-file contents, or nothing to write
    malformed,            // the content does not decode (unknown key, wrong type, bad JSON, too deep)
    tooLarge,             // larger than any configuration file we accept
    fileSystem,           // the file could not be read or written
  };

  Kind kind = Kind::noData;
  std::optional<CodecError> codecError;  // for malformed: the decoder's own error, unchanged
  QString detail;                        // for fileSystem: what the system said

  QString description() const;
};

}  // namespace quorvel
