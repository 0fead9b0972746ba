/*
 * Pairs a locale identifier with a name looked up from the already initialised `locale` member, so
 * `locale` must stay declared before `description`.
 */
#include "CommonHelpers/LocaleDescriptor.h"

#include "CommonHelpers/LocaleDisplayName.h"

#include <utility>

namespace quorvel {

LocaleDescriptor::LocaleDescriptor(QString localeIdentifier)
    : locale(std::move(localeIdentifier)), description(LocaleDisplayName::ofLocale(locale)) {}

LocaleDescriptor::LocaleDescriptor(QString localeIdentifier, QString description)
    : locale(std::move(localeIdentifier)), description(std::move(description)) {}

}  // namespace quorvel
