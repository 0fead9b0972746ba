/*
 * Turns an import error into the sentence shown for it, chosen by its kind and completed with the
 * detail, the codec's detail or the item count where that kind uses one.
 */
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
      // A codec error takes the place of the plain detail; one without a detail gets a general
      // phrase, so the sentence still names a reason.
      if (codecError) {
        why = codecError->detail.empty() ? QStringLiteral("the data is not in the expected format")
                                         : QString::fromStdString(codecError->detail);
      }
      return QStringLiteral("The file is not a valid session configuration: %1.").arg(why);
    }
    case Kind::itemsWithoutKind:
      // A count of 1 reads "is", while 3 reads "are".
      return QStringLiteral("The file is not a valid session configuration: %1 of its items %2 neither a channel nor a group.")
          .arg(count)
          .arg(count == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    case Kind::tooManyItems:
      return ConfigurationLimits::tooManyItemsText(count);
  }
  return QStringLiteral("The configuration could not be imported.");
}

}  // namespace quorvel
