/*
 * Computes paging offsets held within the scroll range: value 950, page 100, maximum 1000 pages
 * down to 1000.
 */
#include "UI/Helpers/ScrollTargets.h"

#include <algorithm>

namespace quorvel {

int pageUpTarget(const ScrollPosition& p) { return std::max(p.value - p.page, p.minimum); }

int pageDownTarget(const ScrollPosition& p) { return std::min(bottomTarget(p), p.value + p.page); }

int bottomTarget(const ScrollPosition& p) { return std::max(p.maximum, p.minimum); }

}  // namespace quorvel
