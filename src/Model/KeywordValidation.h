#pragma once

#include "Model/Keyword.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// Outcome of checking a new or edited keyword text against a keyword list.
enum class KeywordValidation { valid, empty, duplicate };

// The one rule for a keyword text typed into a list: no characters at all is `empty` (the text
// is not trimmed); the same text as another keyword of the list (the one with `editedID`
// excluded) under `locale`'s collation, letter case ignored, is `duplicate`. Only case is
// ignored: accents, character width and spaces count, and canonically equivalent spellings
// (a precomposed or a combining accent) are the same text.
KeywordValidation validateKeywordText(const QString& text, const std::optional<QUuid>& editedID,
                                      const QList<Keyword>& keywords, const QLocale& locale);

}  // namespace quorvel
