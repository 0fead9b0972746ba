/*
 * Words the refusal of a configuration that exceeds the item limit, naming the limit first and
 * then the count.
 */
#include "Model/ConfigurationLimits.h"

namespace quorvel::ConfigurationLimits {

QString tooManyItemsText(qsizetype count) {
  return QStringLiteral("A configuration can hold at most %1 channels and groups; this one would have %2.")
      .arg(kMaximumItems)
      .arg(count);
}

}  // namespace quorvel::ConfigurationLimits
