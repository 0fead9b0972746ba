/*
 * Drains a recogniser's result stream into a plain record and scores recognised words against a
 * reference text.
 */
#include "SpeechTestSupport.h"

#include <algorithm>

namespace quorvel::test {

std::vector<SpeechRecognizerResult> CollectedResults::finals() const {
  std::vector<SpeechRecognizerResult> out;
  std::copy_if(results.begin(), results.end(), std::back_inserter(out), [](const auto& r) { return !r.inProgress; });
  return out;
}

QString CollectedResults::finalText() const {
  QStringList parts;
  for (const auto& result : finals()) {
    // An empty final would leave a doubled space in the joined text.
    if (!result.text.isEmpty()) parts << result.text;
  }
  return parts.join(QChar(' '));
}

CollectedResults collect(SpeechResultStream& stream, std::chrono::milliseconds timeout) {
  CollectedResults collected;
  for (;;) {
    // The timeout covers one wait, not the whole read. An empty return means either the end or a
    // timeout, and atEnd() tells which.
    auto next = stream.waitNext(timeout);
    if (next) {
      collected.results.push_back(*next);
      continue;
    }
    collected.ended = stream.atEnd();
    collected.error = stream.error();
    return collected;
  }
}

QStringList words(const QString& text) { return text.toLower().split(QChar(' '), Qt::SkipEmptyParts); }

double wordErrorRate(const QStringList& reference, const QStringList& hypothesis) {
  // Avoids dividing by zero words.
  if (reference.isEmpty()) return hypothesis.isEmpty() ? 0.0 : 1.0;
  // previous[j] is the edit distance from the reference words handled so far to the first j
  // hypothesis words. "go forward ten" against "go ten" ends at 1, giving 1/3.
  std::vector<int> previous(hypothesis.size() + 1), current(hypothesis.size() + 1);
  for (int j = 0; j <= hypothesis.size(); ++j) previous[j] = j;
  for (int i = 1; i <= reference.size(); ++i) {
    current[0] = i;
    for (int j = 1; j <= hypothesis.size(); ++j) {
      const int substitution = previous[j - 1] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
      current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
    }
    // Leaves the finished row in previous, where the return reads it.
    std::swap(previous, current);
  }
  return static_cast<double>(previous[hypothesis.size()]) / reference.size();
}

}  // namespace quorvel::test
