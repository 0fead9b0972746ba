#pragma once

#include "Model/Keyword.h"
#include "Model/LanguageMode.h"
#include "UI/Transcript/FormattedText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

// Everything one formatting pass of a transcript row reads; equal inputs give equal text.
struct FormattingPassInput {
  QString plainText;                       // the translation when shown, else the entry's text
  QList<Keyword> keywords;                 // only keywords that do something, in precedence order
  QStringList automationKeywords;          // underlined
  LanguageMode languageMode = LanguageMode::off;  // only makes a mode change a new input
  std::optional<QString> transformedText;  // restyled text, shown instead of plainText
  bool operator==(const FormattingPassInput&) const = default;
};

struct TextFormatting {
  // Keywords with text that highlight, mask or replace, in their order.
  static QList<Keyword> activeKeywords(const QList<Keyword>& keywords);

  // One "*" per user-perceived character; whitespace and line breaks kept.
  static QString maskedText(const QString& text);

  // Builds the row text. Every keyword is matched as a whole word, ignoring case, in the
  // text as it came in; a match overlapping an earlier text-changing match is dropped,
  // except that the uncovered part of a sensitive keyword's match is still masked. The
  // result is assembled once, with an offset map placing every attribute. Returns none when
  // `cancelled` reports true at one of its checks. `onBadPattern` hears of a keyword text
  // that does not compile (not expected: the text is escaped) with whether it was an
  // automation keyword.
  static std::optional<FormattedText> format(
      const FormattingPassInput& input, const std::function<bool()>& cancelled = {},
      const std::function<void(const QString& keyword, bool automation)>& onBadPattern = {});
};

}  // namespace quorvel
