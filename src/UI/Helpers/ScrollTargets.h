#pragma once

namespace quorvel {

// Where the paging operations of a scroll view go, in scroll-bar units: `value` is the
// offset of the top of the visible part, `page` one visible height, `minimum` and `maximum`
// the range of offsets (the maximum is the document height less the visible height, never
// below the minimum). A page is exactly one visible height; pages do not overlap.
struct ScrollPosition {
  int value = 0;
  int page = 0;
  int minimum = 0;
  int maximum = 0;
};

int pageUpTarget(const ScrollPosition& position);
int pageDownTarget(const ScrollPosition& position);
int bottomTarget(const ScrollPosition& position);

}  // namespace quorvel
