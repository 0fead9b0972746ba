#pragma once

#include <QString>
#include <QtGlobal>

namespace quorvel {

// How much one configuration may hold. Every way in (import, the local API, another
// machine's group membership) refuses more with the same words, so the program stays
// responsive and its document stays a size it can save and load quickly.
namespace ConfigurationLimits {

// Items (channels and groups together) of one configuration.
inline constexpr qsizetype kMaximumItems = 10000;

// Whether `count` items fit in one configuration.
constexpr bool itemsFit(qsizetype count) { return count <= kMaximumItems; }

// Why `count` items were refused, for a person to read.
QString tooManyItemsText(qsizetype count);

}  // namespace ConfigurationLimits
}  // namespace quorvel
