/*
 * Converts colours, locales, translation languages and UUIDs between their stored messages and the
 * application's value types. Stored texts have no separate mark for a missing value, so the empty
 * text plays that part: reading turns it into an absent value, and writing an absent language part
 * gives it back.
 */
#include "DocumentSchema/PlatformConversions.h"

#include "CommonHelpers/UuidRawValue.h"

namespace quorvel {

namespace {

std::optional<QString> partFrom(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return QString::fromStdString(text);
}

// An absent part and a present but empty one both become "", so the latter comes back as absent.
std::string textFrom(const std::optional<QString>& part) { return part ? part->toStdString() : std::string(); }

}  // namespace

RgbaColor displayColor(const QVColor& color, bool useAlpha) {
  // Channel values pass through as stored, without clamping.
  return RgbaColor{color.red(), color.green(), color.blue(), useAlpha ? color.alpha() : 1.0};
}

QVColor makeColor(const RgbaColor& color) {
  QVColor out;
  out.set_red(color.red);
  out.set_green(color.green);
  out.set_blue(color.blue);
  out.set_alpha(color.alpha);
  return out;
}

QVColor makeColor(const QColor& color) {
  // Must come before the conversion below, which has no meaningful channels to read from an
  // invalid colour.
  if (!color.isValid()) return makeColor(RgbaColor{0.5, 0.5, 0.5, 1.0});
  // Extended RGB shares the sRGB primaries and keeps values outside 0…1.
  const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
  return makeColor(RgbaColor{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()});
}

std::optional<LocaleIdentifier> foundationLocale(const QVLocale& locale) {
  // Only emptiness is tested, not the shape that LocaleIdentifier::wellFormed demands.
  if (locale.identifier().empty()) return std::nullopt;
  return LocaleIdentifier{QString::fromStdString(locale.identifier())};
}

QVLocale makeLocale(const LocaleIdentifier& locale) {
  QVLocale out;
  out.set_identifier(locale.identifier.toStdString());
  return out;
}

LanguageIdentifier localeLanguage(const QVTranslation::Language& language) {
  return LanguageIdentifier{partFrom(language.language_code_identifier()), partFrom(language.script_identifier()),
                            partFrom(language.region_identifier())};
}

QVTranslation::Language makeTranslationLanguage(const LanguageIdentifier& language) {
  QVTranslation::Language out;
  out.set_language_code_identifier(textFrom(language.languageCode));
  out.set_script_identifier(textFrom(language.script));
  out.set_region_identifier(textFrom(language.region));
  return out;
}

std::optional<QUuid> foundationUUID(const QVUUID& uuid) {
  return UuidRawValue::fromText(std::string_view(uuid.string()));
}

QVUUID makeUUID(const QUuid& uuid) {
  QVUUID out;
  out.set_string(UuidRawValue::toStdString(uuid));
  return out;
}

QUuid uuidOrNewRandom(const QVUUID& uuid) {
  // The new identity is not written back to the message, so two calls on the same invalid value
  // give two different UUIDs; the caller has to keep the result.
  if (auto parsed = foundationUUID(uuid)) return *parsed;
  return QUuid::createUuid();
}

}  // namespace quorvel
