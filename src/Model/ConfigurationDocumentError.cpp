/*
 * Turns a document error into one readable sentence, choosing by kind and adding the decoder's or
 * the system's own text where there is some.
 */
#include "Model/ConfigurationDocumentError.h"

namespace quorvel {

QString ConfigurationDocumentError::description() const {
  switch (kind) {
    case Kind::invalidFileType:
      return QStringLiteral("The file is not a Quorvel session configuration (.qvconfig).");
    case Kind::noData:
      return QStringLiteral("There is no configuration to read or write.");
    case Kind::malformed:
      return codecError ? codecError->description() : QStringLiteral("The file is not a valid configuration.");
    case Kind::tooLarge:
      return QStringLiteral("The file is too large to be a session configuration.");
    case Kind::fileSystem:
      return QStringLiteral("The file could not be read or written: %1").arg(detail);
  }
  // Reached only by a value outside the enumeration. Without a default label, compilers can warn
  // when a new kind is not handled.
  return {};
}

}  // namespace quorvel
