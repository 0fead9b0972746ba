/*
 * Finds a position's attributes; a run at 3 of length 2 covers 3 and 4.
 */
#include "UI/Transcript/FormattedText.h"

namespace quorvel {

TextAttributes FormattedText::attributesAt(int position) const {
  for (const TextAttributeRun& run : runs) {
    if (position >= run.start && position < run.start + run.length) return run.attributes;
  }
  return {};
}

}  // namespace quorvel
