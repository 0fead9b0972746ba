#include "Data/ConfigurationImportError.h"

namespace quorvel {

QString ConfigurationImportError::description() const {
  switch (kind) {
    case Kind::fileRead:
      return QStringLiteral("The configuration file could not be read: %1").arg(detail);
    case Kind::tooLarge:
      return QStringLiteral("The configuration file is too large.");
    case Kind::empty:
      return QStringLiteral("The configuration file is empty.");
    case Kind::malformed:
    {
      // The codec's own sentence would repeat ours; its detail says what is wrong and where.
      QString why = detail;
      if (codecError) {
        why = codecError->detail.empty() ? QStringLiteral("the data is not in the expected format")
                                         : QString::fromStdString(codecError->detail);
      }
      return QStringLiteral("The file is not a valid session configuration: %1.").arg(why);
    }
  }
  return QStringLiteral("The configuration could not be imported.");
}

}  // namespace quorvel
