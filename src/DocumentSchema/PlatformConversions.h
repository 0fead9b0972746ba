#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/LanguageIdentifier.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "DocumentSchema/RgbaColor.h"

#include <QColor>
#include <QUuid>
#include <optional>

namespace quorvel {

// Every conversion between a stored value and the application's own value goes through here.
// Conversions into a message build a fresh message (no unknown fields); conversions out of
// a message ignore its unknown fields.

// The stored colour; opacity is the stored alpha when useAlpha, else 1.0.
RgbaColor displayColor(const QVColor& color, bool useAlpha);
QVColor makeColor(const RgbaColor& color);
// An invalid QColor (no sRGB form) is stored as grey 0.5, 0.5, 0.5 at opacity 1.0.
QVColor makeColor(const QColor& color);

// None for an empty identifier; otherwise the identifier text unchanged, known or not.
std::optional<LocaleIdentifier> foundationLocale(const QVLocale& locale);
QVLocale makeLocale(const LocaleIdentifier& locale);

// Each part is absent when its text is empty; the result is always a language.
LanguageIdentifier localeLanguage(const QVTranslation::Language& language);
QVTranslation::Language makeTranslationLanguage(const LanguageIdentifier& language);

// Strict canonical text (8-4-4-4-12 hex, either case); anything else, empty included, is none.
std::optional<QUuid> foundationUUID(const QVUUID& uuid);
// Upper-case canonical text.
QVUUID makeUUID(const QUuid& uuid);
// For readers that give an object a fresh identity when its stored one is missing or invalid.
QUuid uuidOrNewRandom(const QVUUID& uuid);

}  // namespace quorvel
