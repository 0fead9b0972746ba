/*
 * Checks the speech synthesis section: its switch, its language and voice menus and its rate
 * slider. SynthesisHost joins the view to a real SpeechSynthesizer whose engine is silent, so
 * tests work the controls and read the synthesizer's options back. The voices passed to the view
 * decide what the menus offer; they are grouped by language and then by dialect. Two static
 * functions of the view do that grouping, and one test calls them directly.
 */
#include "UI/Settings/SpeechSynthesisView.h"

#include "Transcript/SpeechSynthesizer.h"

#include <QApplication>

#include <algorithm>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

SpeechVoice voice(const QString& id, const QString& name, const QString& language) {
  // The language tag is passed a second time in lower case, so "en-US" also goes in as "en-us".
  return SpeechVoice{id, name, language, {language.toLower()}, {}};
}

// A synthesiser with a fixed set of voices that speaks nothing.
class SilentEngine : public SpeechSynthesisEngine {
 public:
  explicit SilentEngine(std::vector<SpeechVoice> voices) : voices_(std::move(voices)) {}
  std::vector<SpeechVoice> voices() const override { return voices_; }
  // The lookups find nothing, so a test can't come to depend on a voice picked by the engine.
  std::optional<SpeechVoice> voice(const QString&) const override { return std::nullopt; }
  std::optional<SpeechVoice> voiceForLanguage(const QString&) const override { return std::nullopt; }
  std::optional<SpeechVoice> defaultVoice() const override { return std::nullopt; }
  void speak(const SpeechUtterance&) override {}

 private:
  std::vector<SpeechVoice> voices_;
};

// Five voices in three languages, English with two dialects. Zed stands before Bea, so sorting by
// name gives a different order from this list.
const std::vector<SpeechVoice> kVoices{voice("gmw/en-US", "Zed", "en-US"), voice("gmw/en-GB", "Anna", "en-GB"),
                                       voice("gmw/en-US-2", "Bea", "en-US"), voice("roa/fr", "Louis", "fr"),
                                       voice("gmw/de", "Hans", "de")};

// The view works with the synthesizer, so the synthesizer is declared first and destroyed last.
struct SynthesisHost {
  SpeechSynthesizer synthesizer{[](std::shared_ptr<SpeechSynthesisEngineDelegate>) {
    return std::unique_ptr<SpeechSynthesisEngine>(new SilentEngine(kVoices));
  }};
  std::unique_ptr<SpeechSynthesisView> view;
  // The argument reaches only the view; the engine offers kVoices in any case.
  explicit SynthesisHost(std::vector<SpeechVoice> voices = kVoices) {
    view = std::make_unique<SpeechSynthesisView>(synthesizer, std::move(voices));
    view->show();
  }
};

QStringList voiceTexts(const QComboBox* combo) {
  QStringList list;
  for (int i = 0; i < combo->count(); ++i) list.append(combo->itemText(i));
  return list;
}

TEST(SpeechSynthesisView, StartsOffAndShowsItsRowsOnlyWhileEnabled) {
  SynthesisHost host;
  EXPECT_EQ(host.view->title(), QStringLiteral("Speech Synthesis"));
  EXPECT_FALSE(host.view->enableSwitch()->isChecked());
  EXPECT_FALSE(host.view->optionRows()->isVisible());
  host.view->enableSwitch()->click();
  // The switch writes straight to the synthesizer's options and shows the rows in the same step.
  EXPECT_TRUE(host.synthesizer.options().enable);
  EXPECT_TRUE(host.view->optionRows()->isVisible());
  host.view->enableSwitch()->click();
  EXPECT_FALSE(host.view->optionRows()->isVisible());
}

TEST(SpeechSynthesisView, LanguagesAndDialectSectionsComeFromTheVoices) {
  const auto languages = SpeechSynthesisView::availableLanguages(kVoices);
  QStringList identifiers;
  for (const auto& language : languages) identifiers.append(language.identifier);
  // en-US and en-GB fall together as "en", which leaves en, fr and de.
  EXPECT_EQ(identifiers.size(), 3);
  EXPECT_TRUE(identifiers.contains(QStringLiteral("en")));

  const auto sections = SpeechSynthesisView::voiceSections(kVoices, QStringLiteral("en"));
  ASSERT_EQ(sections.size(), 2);  // two dialects of English
  for (const auto& section : sections) EXPECT_TRUE(section.title.contains(QLatin1Char('('))) << section.title.toStdString();
  // The test doesn't rely on the order of the sections: the American one is the one with two
  // voices, the British one has only Anna.
  const auto& american = sections[0].voices.size() == 2 ? sections[0] : sections[1];
  ASSERT_EQ(american.voices.size(), 2u);
  EXPECT_EQ(american.voices[0].name, QStringLiteral("Bea"));  // by name
  EXPECT_EQ(american.voices[1].name, QStringLiteral("Zed"));
  // French has a single dialect here, so its heading needs no region in brackets.
  EXPECT_TRUE(SpeechSynthesisView::voiceSections(kVoices, QStringLiteral("fr"))[0].title.indexOf(QLatin1Char('(')) < 0);
}

// The voices espeak-ng offers name dialects with variants and private-use parts.
TEST(SpeechSynthesisView, DialectHeadingsNameLanguageAndRegionOnly) {
  // Three different tags that all mean English in the United Kingdom. They must share one heading,
  // without the "x-rp" and "scotland" parts.
  SynthesisHost host({voice("gmw/en-GB-x-rp", "Received Pronunciation", "en-GB-x-rp"),
                      voice("gmw/en-GB-scotland", "Scotland", "en-GB-scotland"), voice("gmw/en", "British", "en-GB")});
  host.view->enableSwitch()->click();
  auto* language = host.view->languageMenu();
  // The voice menu lists the voices of the chosen language, so English is chosen before it is
  // read.
  emit language->activated(language->findData(QStringLiteral("en")));
  const QStringList shown = voiceTexts(host.view->voiceMenu());
  EXPECT_EQ(shown.count(QStringLiteral("English (United Kingdom)")), 1) << shown.join(QLatin1Char('|')).toStdString();
  for (const auto& text : shown) {
    // Text like this would be left over if a part of the tag were dropped but its comma or
    // brackets were kept.
    EXPECT_FALSE(text.contains(QStringLiteral(", )")) || text.contains(QStringLiteral("()"))) << text.toStdString();
  }
}

TEST(SpeechSynthesisView, TheRateSliderShowsItsEmojiInColour) {
  SynthesisHost host;
  host.view->enableSwitch()->click();
  for (const auto& name : {QStringLiteral("Slower"), QStringLiteral("Faster")}) {
    QWidget* label = nullptr;
    // The labels are found by their accessible name, because their visible text is an emoji.
    for (auto* candidate : host.view->findChildren<QLabel*>()) {
      if (candidate->accessibleName() == name) label = candidate;
    }
    ASSERT_NE(label, nullptr) << name.toStdString();
    // Draws the label into an image, so the test judges the pixels and not the text that was set.
    const QImage drawn = label->grab().toImage();
    // A missing glyph is an empty box in the grey text colour; the emoji has colour (the
    // rabbit is mostly grey, with pink ears).
    int strongest = 0;
    // Looks for the strongest colour in the picture. Saturation runs from 0 for pure grey to 255,
    // and one pixel above 40 is enough.
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) strongest = std::max(strongest, drawn.pixelColor(x, y).hsvSaturation());
    }
    EXPECT_GT(strongest, 40) << name.toStdString() << ": an empty box instead of the emoji";
  }
}

TEST(SpeechSynthesisView, EachMenuWritesItsOwnFieldOnly) {
  SynthesisHost host;
  host.view->enableSwitch()->click();
  auto* language = host.view->languageMenu();
  EXPECT_EQ(language->itemText(0), QStringLiteral("Use System Language"));
  emit language->activated(language->findData(QStringLiteral("en")));
  EXPECT_EQ(host.synthesizer.options().language, QStringLiteral("en"));

  auto* voices = host.view->voiceMenu();
  EXPECT_EQ(voices->itemText(0), QStringLiteral("Use System Voice"));
  EXPECT_EQ(voices->count(), 1 + 2 + 3);  // system voice, two dialect headings, three voices
  // findData searches by the voice identifier, so the headings between the voices don't matter.
  emit voices->activated(voices->findData(QStringLiteral("gmw/en-GB")));
  EXPECT_EQ(host.synthesizer.options().voiceIdentifier, QStringLiteral("gmw/en-GB"));

  // Another language keeps the voice, which no entry now matches.
  emit language->activated(language->findData(QStringLiteral("de")));
  EXPECT_EQ(host.synthesizer.options().voiceIdentifier, QStringLiteral("gmw/en-GB"));
  // The stored voice is English and the menu now lists German ones. It shows no choice at all,
  // which is better than showing one that isn't stored.
  EXPECT_EQ(voices->currentIndex(), -1);
  EXPECT_TRUE(voiceTexts(voices).contains(QStringLiteral("Hans")));

  host.view->rateSlider()->setValue(host.view->rateSlider()->maximum());
  // The two ends of the slider map to exactly 0 and 1, which a float holds without rounding, so a
  // plain comparison works.
  EXPECT_EQ(host.synthesizer.options().rate, 1.0F);
  host.view->rateSlider()->setValue(0);
  EXPECT_EQ(host.synthesizer.options().rate, 0.0F);
  // Moving the slider must leave the language as it was chosen before.
  EXPECT_EQ(host.synthesizer.options().language, QStringLiteral("de"));
}

TEST(SpeechSynthesisView, WithoutVoicesOnlyTheSystemChoicesRemain) {
  // The view gets no voices although the engine still has five, so the menus must be filled from
  // the list passed in.
  SynthesisHost host(std::vector<SpeechVoice>{});
  host.view->enableSwitch()->click();
  EXPECT_EQ(host.view->languageMenu()->count(), 2);  // the system language and the separator
  EXPECT_EQ(voiceTexts(host.view->voiceMenu()), QStringList{QStringLiteral("Use System Voice")});
}

}  // namespace
}  // namespace quorvel
