/*
 * Turns a row's text into the displayed text plus attribute runs. Matching happens only on the
 * source text; the matches become edits and highlights, then one pass applies the edits and
 * records where every source position landed. Highlights and automation underlines are placed
 * through that offset map, so a replacement's own text is never searched for further keywords.
 * Positions are UTF-16 code units, and keyword order decides both which edit wins and which
 * highlight color lands last.
 */
#include "UI/Transcript/TextFormatting.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

// Half-open range: end is excluded, so 2-5 and 5-8 touch without overlapping.
struct Span {
  int start = 0;
  int end = 0;
  bool overlaps(int s, int e) const { return s < end && start < e; }
};

// Escaping makes the keyword literal, and the Unicode option makes \b see accented letters as word
// letters, so "caf" is not found in "café".
std::optional<QRegularExpression> wholeWordPattern(const QString& text) {
  QRegularExpression pattern(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(text)),
                             QRegularExpression::CaseInsensitiveOption |
                                 QRegularExpression::UseUnicodePropertiesOption);
  if (!pattern.isValid()) return std::nullopt;
  return pattern;
}

std::vector<Span> matches(const QRegularExpression& pattern, const QString& text) {
  std::vector<Span> found;
  auto it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.capturedLength() > 0) found.push_back({static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedEnd())});
  }
  return found;
}

// A text-changing match: its original range, the new text and its own highlight.
struct Edit {
  Span range;
  QString text;
  const Keyword* keyword = nullptr;
  // Known only in step 2, when the edits before it have been written out; step 3 places the edit's
  // attributes from it.
  int resultStart = 0;
};

// A match that keeps its text and only highlights it.
struct Highlight {
  Span range;
  const Keyword* keyword = nullptr;
};

// Effects in keyword order, so later keywords' attributes land on top.
struct Effect {
  int keywordIndex = 0;
  bool isEdit = false;
  std::size_t index = 0;
};

}  // namespace

// List order is kept because format uses it as precedence.
QList<Keyword> TextFormatting::activeKeywords(const QList<Keyword>& keywords) {
  QList<Keyword> result;
  for (const Keyword& keyword : keywords) {
    if (keyword.text.isEmpty()) continue;
    if (keyword.shouldHighlight || keyword.isSensitive || !keyword.replacementText.isEmpty()) result << keyword;
  }
  return result;
}

QString TextFormatting::maskedText(const QString& text) {
  QString masked;
  // Whole grapheme clusters are masked, so a letter with a combining accent gives one star and the
  // result can be shorter than the input; "ab c" gives "** *".
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    const QStringView cluster = QStringView(text).mid(start, end - start);
    const bool blank = std::all_of(cluster.begin(), cluster.end(), [](QChar c) { return c.isSpace(); });
    masked += blank ? cluster.toString() : QStringLiteral("*");
    start = end;
  }
  return masked;
}

std::optional<FormattedText> TextFormatting::format(
    const FormattingPassInput& input, const std::function<bool()>& cancelled,
    const std::function<void(const QString&, bool)>& onBadPattern) {
  auto isCancelled = [&] { return cancelled && cancelled(); };
  if (isCancelled()) return std::nullopt;
  const QString source = input.transformedText.value_or(input.plainText);

  std::vector<Edit> edits;
  std::vector<Highlight> highlights;
  std::vector<Effect> effects;

  // 1. Every keyword's matches in the unchanged text; list order decides conflicts.
  for (int k = 0; k < input.keywords.size(); ++k) {
    if (isCancelled()) return std::nullopt;
    const Keyword& keyword = input.keywords[k];
    const auto pattern = wholeWordPattern(keyword.text);
    if (!pattern) {
      if (onBadPattern) onBadPattern(keyword.text, false);
      continue;
    }
    const bool changesText = !keyword.replacementText.isEmpty() || keyword.isSensitive;
    // Edits of this same keyword need no comparison, since globalMatch returns matches that do not
    // overlap each other.
    const std::size_t earlierEdits = edits.size();
    for (const Span& match : matches(*pattern, source)) {
      std::vector<Span> covering;
      for (std::size_t i = 0; i < earlierEdits; ++i) {
        if (edits[i].range.overlaps(match.start, match.end)) covering.push_back(edits[i].range);
      }
      if (!changesText) {
        // A highlight gives way to an earlier edit it touches. A later edit can still land on a
        // highlight, which step 3 handles through edited.
        if (!covering.empty()) continue;
        effects.push_back({k, false, highlights.size()});
        highlights.push_back({match, &keyword});
        continue;
      }
      if (covering.empty()) {
        const QString text = !keyword.replacementText.isEmpty()
                                 ? keyword.replacementText
                                 : maskedText(source.mid(match.start, match.end - match.start));
        effects.push_back({k, true, edits.size()});
        edits.push_back({match, text, &keyword});
        continue;
      }
      if (!keyword.isSensitive) continue;
      // A sensitive word partly under an earlier replacement: mask what is still visible.
      std::sort(covering.begin(), covering.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
      // Masks the stretches between the covering edits, even when the keyword has its own
      // replacement. For "foo bar baz" at 0-11 with "bar" at 4-7 already replaced, the gaps 0-4
      // and 7-11 become "*** " and " ***".
      int cursor = match.start;
      auto maskGap = [&](int from, int to) {
        if (from >= to) return;
        effects.push_back({k, true, edits.size()});
        edits.push_back({Span{from, to}, maskedText(source.mid(from, to - from)), &keyword});
      };
      for (const Span& c : covering) {
        maskGap(cursor, std::min(c.start, match.end));
        cursor = std::max(cursor, c.end);
      }
      maskGap(cursor, match.end);
    }
  }
  if (isCancelled()) return std::nullopt;

  // 2. The result in one pass, with the offset map of every original position.
  std::vector<std::size_t> order(edits.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Edits are disjoint and never empty, so their starts all differ and each one ends before the
  // next begins or right there.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return edits[a].range.start < edits[b].range.start;
  });
  const int n = static_cast<int>(source.size());
  // One entry more than the text has characters, since a match may end at n. Outside edits both
  // maps agree; strictly inside one, low is the start of the new text and high its end. With "cat"
  // replaced by "tiger" in "say cat now", positions 5 and 6 map to 4 and 9, and position 7 maps to
  // 9 in both.
  std::vector<int> mapLow(n + 1), mapHigh(n + 1);
  std::vector<bool> edited(n, false);
  QString result;
  result.reserve(n);
  int position = 0;
  auto copyUpTo = [&](int end) {
    for (; position < end; ++position) {
      mapLow[position] = mapHigh[position] = static_cast<int>(result.size());
      result += source[position];
    }
  };
  for (std::size_t i : order) {
    Edit& edit = edits[i];
    copyUpTo(edit.range.start);
    edit.resultStart = static_cast<int>(result.size());
    result += edit.text;
    const int resultEnd = static_cast<int>(result.size());
    mapLow[position] = mapHigh[position] = edit.resultStart;
    for (int p = edit.range.start + 1; p < edit.range.end; ++p) {
      mapLow[p] = edit.resultStart;
      mapHigh[p] = resultEnd;
    }
    for (int p = edit.range.start; p < edit.range.end; ++p) edited[p] = true;
    position = edit.range.end;
  }
  copyUpTo(n);
  mapLow[n] = mapHigh[n] = static_cast<int>(result.size());

  // 3. Attributes per result character, keyword by keyword.
  std::vector<TextAttributes> attributes(result.size());
  auto highlight = [&](int from, int to, const Keyword& keyword) {
    for (int p = from; p < to; ++p) {
      attributes[p].bold = true;
      if (keyword.shouldHighlight) {
        attributes[p].color = RgbaColor{keyword.highlightColor.red(), keyword.highlightColor.green(),
                                        keyword.highlightColor.blue(), 1.0};
      }
    }
  };
  for (const Effect& effect : effects) {
    if (effect.isEdit) {
      const Edit& edit = edits[effect.index];
      const int end = edit.resultStart + static_cast<int>(edit.text.size());
      for (int p = edit.resultStart; p < end; ++p) attributes[p] = {};
      if (edit.keyword->shouldHighlight) highlight(edit.resultStart, end, *edit.keyword);
    } else {
      const Highlight& h = highlights[effect.index];
      for (int p = h.range.start; p < h.range.end; ++p) {
        // Characters outside edits are copied one for one, so each has a single place in the
        // result; those taken over by a later keyword's edit no longer have one.
        if (!edited[p]) highlight(mapLow[p], mapLow[p] + 1, *h.keyword);
      }
    }
  }

  // 4. Automation keywords: underlines at the mapped positions of their matches.
  for (const QString& word : input.automationKeywords) {
    if (isCancelled()) return std::nullopt;
    if (word.isEmpty()) continue;
    const auto pattern = wholeWordPattern(word);
    if (!pattern) {
      if (onBadPattern) onBadPattern(word, true);
      continue;
    }
    for (const Span& match : matches(*pattern, source)) {
      // Low start and high end widen a match that begins or ends inside an edit to the whole new
      // text. In the "say tiger now" example the automation word "cat now" spans 4-11 in the
      // source and underlines 4-13.
      for (int p = mapLow[match.start]; p < mapHigh[match.end]; ++p) attributes[p].underline = true;
    }
  }
  if (isCancelled()) return std::nullopt;

  FormattedText formatted{result, {}};
  // Joins neighboring characters with equal attributes into one run; plain characters get no run
  // and so keep the runs around them apart.
  for (int p = 0; p < static_cast<int>(attributes.size()); ++p) {
    if (attributes[p].isEmpty()) continue;
    if (!formatted.runs.isEmpty()) {
      TextAttributeRun& last = formatted.runs.last();
      if (last.start + last.length == p && last.attributes == attributes[p]) {
        ++last.length;
        continue;
      }
    }
    formatted.runs.push_back({p, 1, attributes[p]});
  }
  return formatted;
}

}  // namespace quorvel
