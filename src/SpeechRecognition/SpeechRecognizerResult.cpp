/*
 * Renders a result as one line of text and builds the notes about the input.
 */
#include "SpeechRecognition/SpeechRecognizerResult.h"

#include <fmt/format.h>

#include <string>

namespace quorvel {

namespace {

// Shortest round-trip form; whole numbers keep one decimal ("12.0").
std::string shortestDecimal(double value) {
  std::string text = fmt::format("{}", value);
  // "12" becomes "12.0"; "12.5", "1e+20", "nan" and "inf" each contain a listed character and stay
  // as they are.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

QString SpeechRecognizerResult::description() const {
  return QStringLiteral("[%1 : %2] %3")
      .arg(QString::fromStdString(shortestDecimal(timestamp)),
           inProgress ? QStringLiteral("true") : QStringLiteral("false"), text);
}

SpeechRecognizerResult SpeechRecognizerResult::inputNote(bool delivering) {
  SpeechRecognizerResult note;
  // Either value fills the optional, which keeps the note from being dropped by
  // makeSpeechResultStream().
  note.noInput = !delivering;
  return note;
}

}  // namespace quorvel
