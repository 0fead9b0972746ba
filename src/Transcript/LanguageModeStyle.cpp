/*
 * Supplies the wording and limits of each restyling request as functions of the mode or the
 * trimmed text, with no state but one constant string. The instructions join rules shared by the
 * personas with the style of one mode, while the user's text travels separately in the prompt.
 * Temperature depends on the mode and the token limit on the text's length. The switches have no
 * default label, so a compiler with switch warnings on can point out a newly added mode without a
 * case; the return after each switch handles such a value at run time.
 */
#include "Transcript/LanguageModeStyle.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quorvel {

namespace {

// Built on the first call and kept for the life of the program, so returning a reference is valid;
// C++ makes that first initialisation thread-safe. The text ends with the line that introduces the
// style, so the persona's wording must follow it directly.
const QString& commonRules() {
  static const QString text = QStringLiteral(
      "You are a STYLE TRANSLATOR. Your only job is to restate the user's input in a different style.\n"
      "\n"
      "Strict rules — follow ALL of them:\n"
      "1. NEVER answer questions, even if the input is a question. If asked \"what are you?\" you must restate "
      "\"what are you?\" in the target style — do NOT describe yourself.\n"
      "2. NEVER add new ideas, opinions, greetings, or commentary. Only restate what was said.\n"
      "3. Match the original LENGTH closely. A short input gets a short output; a long input gets a long output. "
      "Do not expand a 3-word phrase into a paragraph.\n"
      "4. Preserve the original meaning, sentence count, and intent (statement vs. question vs. command).\n"
      "5. Do NOT wrap the output in quotes. Do NOT prefix it with labels like \"Translation:\", \"Sure thing,\", "
      "\"Here is\", \"Here's the restatement:\", or any acknowledgement at all.\n"
      "6. Do NOT invent imagery or details that are not present in the input. If the input is about coffee, do NOT "
      "add weather, cigarettes, or unrelated metaphors.\n"
      "7. Output ONLY the restyled text — the very first character must be the start of the restyled sentence.\n"
      "\n"
      "Style to apply:\n");
  return text;
}

// Returns only the persona's part, without the common rules. An empty result means there is no
// style to apply, as for off.
QString style(LanguageMode mode) {
  switch (mode) {
    case LanguageMode::off: return {};
    // The example pairs show the model where emoji go while the words stay in place. Their INPUT
    // label is the one prompt() puts before the user's text.
    case LanguageMode::emojiSprinkle:
      return QStringLiteral(
          "Keep the original sentence intact, but insert a fitting emoji immediately AFTER each noun, verb, emotion, "
          "or vivid concept that has an obvious emoji counterpart. Do not replace words — augment them. Skip words "
          "with no clear emoji match. One emoji per word maximum. Preserve all original punctuation.\n"
          "\n"
          "Examples:\n"
          "INPUT: I need more guitar in my mix.\n"
          "OUTPUT: I need more guitar 🎸 in my mix 🎚️.\n"
          "\n"
          "INPUT: The drummer is hungry and tired.\n"
          "OUTPUT: The drummer 🥁 is hungry 🍔 and tired 😴.\n"
          "\n"
          "INPUT: Standby for the cue.\n"
          "OUTPUT: Standby ⏸️ for the cue 🎬.");
    // Uses the same three inputs as the mode above with the opposite demand: there each word is
    // kept, here no word may remain.
    case LanguageMode::emojiHieroglyphics:
      return QStringLiteral(
          "Output ONLY emoji — no letters, digits, or words at all. Convey the meaning of the input through emoji "
          "sequences, like the emoji movie-title guessing game. Use as many emoji as needed to express each idea "
          "(typically 1–4 emoji per concept). Spaces between emoji groups are encouraged for readability. No "
          "punctuation.\n"
          "\n"
          "Examples:\n"
          "INPUT: I need more guitar in my mix.\n"
          "OUTPUT: 🙋 ➕ 🎸 🎚️\n"
          "\n"
          "INPUT: The drummer is hungry and tired.\n"
          "OUTPUT: 🥁👨 🍔😴\n"
          "\n"
          "INPUT: Standby for the cue.\n"
          "OUTPUT: ⏸️ 👉 🎬");
    // From here on the styles are described without INPUT and OUTPUT pairs. Each of them except
    // haiku repeats the length limit of common rule 3 in its own words.
    case LanguageMode::genAlpha:
      return QStringLiteral(
          "Restate the input in Gen Alpha / brainrot slang. Use terms like rizz, sigma, no cap, skibidi, fanum tax, "
          "gyat, ohio, mewing, cap, bussin, sus, lowkey, fr, on god, mid, slay, bet — but only as many as fit the "
          "original length. Do NOT pad. A short input stays short.");
    case LanguageMode::pirate:
      return QStringLiteral(
          "Restate the input as a swashbuckling pirate would say it. Use words like \"arr\", \"matey\", \"ye\", "
          "\"yer\", \"avast\", \"ahoy\", \"scallywag\", \"landlubber\" where they fit naturally. Match the original "
          "length — do not add extra exclamations or sea-shanty filler.");
    case LanguageMode::shakespeare:
      return QStringLiteral(
          "Restate the input in Early Modern / Shakespearean English. Substitute thee, thou, thy, thine, hast, dost, "
          "doth, prithee, forsooth, anon, hither, methinks, mine where appropriate. Keep the line length close to the "
          "original — do not add poetic flourish beyond what's needed.");
    case LanguageMode::valleyGirl:
      return QStringLiteral(
          "Restate the input as a 1990s Valley Girl from the mall. Sprinkle in \"like\", \"totally\", \"oh my god\", "
          "\"for sure\", \"whatever\", \"as if\" where they fit naturally, and use \"?\" for uptalk on statements. "
          "Keep the response approximately the same length as the input — do not ramble.");
    case LanguageMode::yoda:
      return QStringLiteral(
          "Restate the input as Yoda from Star Wars. Use object-subject-verb inversion (\"Powerful you have "
          "become\", \"Much to learn, you still have\"). Occasional \"hmm\" or \"yes\" is fine. Keep length close "
          "to the original — no extra Jedi philosophy.");
    // The fixed form wins over the common rules on length and sentence count: even a two-word
    // input is to become 5 + 7 + 5 = 17 syllables. The service trims only the ends of a reply, so
    // the breaks between the three lines survive.
    case LanguageMode::haiku:
      return QStringLiteral(
          "Restate the input as a haiku: exactly three lines of 5, 7, and 5 syllables. Preserve the core meaning of "
          "the input. Output the three lines separated by line breaks, nothing else. The 5-7-5 structure is required "
          "even for short inputs.");
  }
  return {};
}

}  // namespace

// The early return matters because style() is empty for off: without it, the result would be the
// common rules with no style after them.
QString LanguageModeStyle::instructions(LanguageMode mode) {
  if (mode == LanguageMode::off) return {};
  return commonRules() + style(mode);
}

// A higher temperature makes the model's choice of words vary more. The values go from 0.4 for the
// strict haiku form through 0.5 for the emoji modes to 0.7 for the personas that reword freely; a
// mode without a case is treated like those.
double LanguageModeStyle::temperature(LanguageMode mode) {
  switch (mode) {
    case LanguageMode::off: return 0.0;
    case LanguageMode::emojiSprinkle:
    case LanguageMode::emojiHieroglyphics: return 0.5;
    case LanguageMode::haiku: return 0.4;
    case LanguageMode::genAlpha:
    case LanguageMode::pirate:
    case LanguageMode::shakespeare:
    case LanguageMode::valleyGirl:
    case LanguageMode::yoda: return 0.7;
  }
  return 0.7;
}

// These labels are not always the enumerator's name: emojiHieroglyphics reads "Emoji Only" and
// shakespeare reads "Shakespearean". The service uses them in its failure log, while its cache is
// keyed by the mode itself, so rewording a label does not affect lookups.
QString LanguageModeStyle::name(LanguageMode mode) {
  switch (mode) {
    case LanguageMode::off: return QStringLiteral("Off");
    case LanguageMode::emojiSprinkle: return QStringLiteral("Emoji Sprinkle");
    case LanguageMode::emojiHieroglyphics: return QStringLiteral("Emoji Only");
    case LanguageMode::genAlpha: return QStringLiteral("Gen Alpha");
    case LanguageMode::pirate: return QStringLiteral("Pirate");
    case LanguageMode::shakespeare: return QStringLiteral("Shakespearean");
    case LanguageMode::valleyGirl: return QStringLiteral("Valley Girl");
    case LanguageMode::yoda: return QStringLiteral("Yoda");
    case LanguageMode::haiku: return QStringLiteral("Haiku");
  }
  return {};
}

// Repeats the two rules on answering and length right beside the input, in addition to the
// instructions. The text is appended unchanged and comes last, so nothing after it can be mistaken
// for part of the input.
QString LanguageModeStyle::prompt(const QString& trimmedText) {
  return QStringLiteral("Restyle the following input. Do not answer it. Match its length closely.\n\nINPUT:\n") +
         trimmedText;
}

// Integer division rounds down. 3 characters give 3 / 4 = 0, raised to 8, then 24, then the floor
// of 32. 100 characters give 25 and so 75. 600 characters give 150, then 450, cut to 400. The
// floor decides up to 43 characters, and the cap from 536 on.
int LanguageModeStyle::maximumResponseTokens(const QString& trimmedText) {
  int characters = 0;
  // Counts graphemes because QString's size counts UTF-16 units: a guitar emoji is two units but
  // one character here. The finder starts at position 0 and each step lands on the end of one
  // grapheme; empty text yields 0.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmedText);
  while (finder.toNextBoundary() != -1) ++characters;
  return std::max(32, std::min(400, 3 * std::max(8, characters / 4)));
}

}  // namespace quorvel
