#pragma once

#include "SpeechRecognition/LocaleAssetStatus.h"

#include <QFuture>

#include <functional>
#include <vector>

namespace quorvel {

// Where the asset status summary reads the locale reservations: the statuses of the locales
// the system holds reserved for the application (in the system's order, delivered to the main
// thread) and the most locales it lets the application reserve. Either may be empty: no
// locales, and a maximum of 0.
struct LocaleStatusSource {
  std::function<QFuture<std::vector<LocaleAssetStatus>>()> reservedLocaleStatuses;
  std::function<int()> maximumReservedLocales;
};

}  // namespace quorvel
