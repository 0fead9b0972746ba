/*
 * Splits text into words, looks each one up in a lower-case list and overwrites the listed ones in
 * place, leaving their first character and the text's length as they were.
 */
#include "Platform/Speech/EtiquetteMask.h"

#include <QRegularExpression>

namespace quorvel {

const QStringList& EtiquetteMask::defaultWords() {
  static const QStringList words = {
      QStringLiteral("arse"),      QStringLiteral("arsehole"), QStringLiteral("ass"),
      QStringLiteral("asshole"),   QStringLiteral("bastard"),  QStringLiteral("bitch"),
      QStringLiteral("bitches"),   QStringLiteral("bollocks"), QStringLiteral("bullshit"),
      QStringLiteral("cock"),      QStringLiteral("crap"),     QStringLiteral("cunt"),
      QStringLiteral("damn"),      QStringLiteral("dick"),     QStringLiteral("fuck"),
      QStringLiteral("fucked"),    QStringLiteral("fucker"),   QStringLiteral("fucking"),
      QStringLiteral("goddamn"),   QStringLiteral("motherfucker"), QStringLiteral("piss"),
      QStringLiteral("pissed"),    QStringLiteral("prick"),    QStringLiteral("shit"),
      QStringLiteral("shitty"),    QStringLiteral("slut"),     QStringLiteral("twat"),
      QStringLiteral("wanker"),    QStringLiteral("whore"),
  };
  return words;
}

EtiquetteMask::EtiquetteMask() : EtiquetteMask(defaultWords()) {}

// apply() looks words up in lower case, so an entry stored as "Damn" would never match.
EtiquetteMask::EtiquetteMask(QStringList words) {
  for (const QString& word : words) words_.push_back(word.toLower());
}

QString EtiquetteMask::apply(const QString& text) const {
  // A word is an unbroken run of letters of any script and apostrophes. So "class" is looked up
  // whole and not caught by "ass", while in "damn!" the mark stays outside the match.
  static const QRegularExpression wordPattern(QStringLiteral("[\\p{L}']+"));
  QString result = text;
  auto matches = wordPattern.globalMatch(text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    if (!words_.contains(match.captured().toLower())) continue;
    // Same length, so earlier positions stay valid.
    for (qsizetype i = match.capturedStart() + 1; i < match.capturedEnd(); ++i) result[i] = QChar('*');
  }
  return result;
}

}  // namespace quorvel
