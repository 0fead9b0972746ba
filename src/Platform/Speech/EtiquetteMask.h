#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// Masks offensive words in recognised text: every letter after the first becomes
// '*' ("damn" -> "d***"). Whole words only, any case.
class EtiquetteMask {
 public:
  EtiquetteMask();  // our built-in English word list
  explicit EtiquetteMask(QStringList words);

  QString apply(const QString& text) const;

  static const QStringList& defaultWords();

 private:
  QStringList words_;  // lower case
};

}  // namespace quorvel
