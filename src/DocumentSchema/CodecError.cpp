/*
 * Turns a codec failure into a message for the user: a fixed sentence for its kind, followed in
 * brackets by the runtime's own explanation, if any.
 */
#include "DocumentSchema/CodecError.h"

namespace quorvel {

QString CodecError::description() const {
  QString text;
  switch (kind) {
    case Kind::MalformedBinary:
      text = QStringLiteral("The data is damaged or not in the expected format.");
      break;
    case Kind::MalformedJson:
      text = QStringLiteral("The file is not a valid configuration.");
      break;
    case Kind::TooLarge:
      text = QStringLiteral("The data is too large to be saved.");
      break;
  }
  // A detail of "bad tag" adds " (bad tag)".
  if (!detail.empty()) text += QStringLiteral(" (%1)").arg(QString::fromStdString(detail));
  return text;
}

}  // namespace quorvel
