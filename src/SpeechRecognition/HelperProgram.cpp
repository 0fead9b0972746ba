/*
 * Builds the helper's path from the running executable's directory, without checking that it
 * exists.
 */
#include "SpeechRecognition/HelperProgram.h"

#include <QCoreApplication>

namespace quorvel {

QString HelperProgram::besideThisProgram() {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kName);
}

}  // namespace quorvel
