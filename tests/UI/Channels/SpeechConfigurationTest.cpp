/*
 * Checks the speech section of the channel form: which languages its menu offers, what a channel
 * stores when one is chosen, and what the notice says when a language cannot be recognised.
 * EngineLocales supplies the languages and problems for each engine and reaches the form through
 * the fixture's services. The engine and the channel are stored first and the form is built on
 * them. The form takes up the answers in its own time, so the tests wait until the languages are
 * loaded and the support check is over before they read the menu or the notice.
 */
#include "UI/Channels/ChannelConfigurationView.h"
#include "UI/Channels/ChannelViewsTestSupport.h"
#include "UI/Channels/ItemHandle.h"
#include "UI/Channels/SpeechConfigurationView.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::ChannelViewsFixture;
using test::comboTexts;

// The helper engine has the English model only; the in-process engine offers German too.
class EngineLocales : public SpeechLocaleSource {
 public:
  QFuture<std::set<QString>> supportedLocales(const SpeechEngine& engine) override {
    if (engine.isApple26()) return QtFuture::makeReadyFuture(std::set<QString>{QStringLiteral("en_US"), QStringLiteral("de_DE")});
    return QtFuture::makeReadyFuture(std::set<QString>{QStringLiteral("en_US")});
  }
  // An empty optional means there is no problem, and an empty locale is treated as en_US. For
  // de_DE the helper engine gives "Install the package for de_DE", while the in-process engine,
  // which lists it, gives none.
  QFuture<std::optional<QString>> languageProblem(const SpeechEngine& engine, const QString& locale) override {
    const QString wanted = locale.isEmpty() ? QStringLiteral("en_US") : locale;
    // result() waits for a future to finish; this one is ready when it is returned, so the call
    // does not block.
    if (supportedLocales(engine).result().contains(wanted)) return QtFuture::makeReadyFuture(std::optional<QString>());
    return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("Install the package for ") + wanted));
  }
};

struct SpeechFormTest : ::testing::Test {
  ChannelViewsFixture f{[](DataControllerServices& s) { s.speechLocales = std::make_shared<EngineLocales>(); }};
  AudioDeviceDescriptor desk = test::device(QStringLiteral("desk"), QStringLiteral("Desk"), {test::input(0, QStringLiteral("In 1"))});
  // Takes its device and input from desk, so it has to stay declared after it.
  CommunicationChannel channel = test::localChannel(QStringLiteral("Desk"), desk, desk.inputChannels[0]);
  std::unique_ptr<ChannelConfigurationView> form;

  // Leaving own empty makes the channel follow the application setting. The checks return from
  // this helper only, so a failed one is recorded and the calling test still goes on.
  void open(SpeechEngine engine, std::optional<LocaleIdentifier> own = std::nullopt) {
    f.data->setSpeechEngine(engine);
    channel.speechLocale = std::move(own);
    f.setItems({channel});
    form = std::make_unique<ChannelConfigurationView>(ItemHandle::channel(*f.data, channel.id), nullptr, f.data.get(),
                                                      f.services());
    form->show();
    ASSERT_NE(form->speechConfiguration(), nullptr);
    // Loading the list and checking the chosen language are separate steps, and both must be over
    // before the menu and the notice can be relied on.
    ASSERT_TRUE(test::waitUntil([&] {
      return form->speechConfiguration()->hasLoadedLanguages() && !form->speechConfiguration()->isCheckingSupport();
    }));
  }
  SpeechConfigurationView* speech() const { return form->speechConfiguration(); }
};

TEST_F(SpeechFormTest, AChannelFollowsTheApplicationSettingUntilItChoosesItsOwnLanguage) {
  open(SpeechEngine::apple26(true));
  EXPECT_EQ(speech()->title(), QStringLiteral("Speech Processing"));
  EXPECT_EQ(speech()->menuLabel()->text(), QStringLiteral("Language"));
  auto* menu = form->speechLanguagePicker();
  EXPECT_EQ(menu->itemText(0), QStringLiteral("Application Setting"));
  EXPECT_EQ(menu->currentIndex(), 0);
  EXPECT_EQ(menu->count(), 4);  // the setting, a divider, two languages
  EXPECT_FALSE(speech()->notice()->isVisible());  // the in-process engine needs no notice

  // The entries carry the locale code as their data, so German is found without depending on how
  // its name is displayed.
  emit menu->activated(menu->findData(QStringLiteral("de_DE")));
  EXPECT_EQ(f.channelAt(0).speechLocale, LocaleIdentifier{QStringLiteral("de_DE")});
  EXPECT_EQ(f.data->speechLocale(), std::nullopt);  // the default is not touched
  // Emitting activated does not move the current entry by itself, so this shows that the form
  // brought the menu to the stored language.
  EXPECT_EQ(menu->currentText(), form->speechLanguagePicker()->itemText(menu->findData(QStringLiteral("de_DE"))));

  // Entry 0 clears the channel's own language and does not copy the default into it, so the
  // channel goes on following the setting.
  emit menu->activated(0);
  EXPECT_EQ(f.channelAt(0).speechLocale, std::nullopt);
}

TEST_F(SpeechFormTest, ALanguageTheEngineLacksStaysChosenAsNotAvailable) {
  open(SpeechEngine::apple(), LocaleIdentifier{QStringLiteral("de_DE")});
  auto* menu = form->speechLanguagePicker();
  // The helper engine lists en_US alone, so de_DE gets an extra entry at the top and Application
  // Setting moves from index 0 to 1.
  EXPECT_TRUE(menu->itemText(0).endsWith(QStringLiteral(" (Not Available)")));
  EXPECT_EQ(menu->currentIndex(), 0);
  EXPECT_EQ(comboTexts(menu).mid(1, 1), QStringList{QStringLiteral("Application Setting")});
  // And with the helper engine it cannot be recognised here: the red notice says what to install.
  EXPECT_TRUE(speech()->notice()->isVisible());
  EXPECT_FALSE(speech()->isLanguageSupported());
  EXPECT_TRUE(speech()->notice()->text().contains(QStringLiteral("Install the package for de_DE")));
  EXPECT_FALSE(speech()->notice()->text().contains(QStringLiteral("href"))) << "no help pages of other systems";
}

TEST_F(SpeechFormTest, TheHelperEngineNoticeFollowsTheChannelOrTheDefaultLanguage) {
  f.data->setSpeechLocale(LocaleIdentifier{QStringLiteral("en_US")});
  open(SpeechEngine::apple());
  // No language of its own: the application's default (installed) is checked.
  EXPECT_TRUE(speech()->isLanguageSupported());
  EXPECT_TRUE(speech()->notice()->text().contains(QStringLiteral("installed speech model")));
  EXPECT_FALSE(speech()->notice()->text().contains(QStringLiteral("download")));

  form->speechLanguagePicker()->setCurrentIndex(0);
  // Neither engine lists fr_FR, so the same channel has a problem with the helper engine here and
  // with the in-process engine below.
  channel.speechLocale = LocaleIdentifier{QStringLiteral("fr_FR")};
  ItemHandle::channel(*f.data, channel.id).set(channel);
  // open does not connect configurationChanged to the form in this fixture, so the test refreshes
  // by hand after storing the channel.
  form->refresh();
  ASSERT_TRUE(test::waitUntil([&] { return !speech()->isCheckingSupport(); }));
  EXPECT_FALSE(speech()->isLanguageSupported());
  EXPECT_TRUE(speech()->notice()->text().contains(QStringLiteral("Important")));


  // The in-process engine uses the same models: it says so too when the language has none,
  // and says nothing while it has one.
  f.data->setSpeechEngine(SpeechEngine::apple26(true));
  EXPECT_TRUE(speech()->notice()->isVisible());
  EXPECT_TRUE(speech()->notice()->text().contains(QStringLiteral("Install the package for fr_FR")));
  // Without its own language the channel falls back to the default en_US set at the start, which
  // the in-process engine lists, so the notice goes away.
  channel.speechLocale.reset();
  ItemHandle::channel(*f.data, channel.id).set(channel);
  form->refresh();
  ASSERT_TRUE(test::waitUntil([&] { return !speech()->isCheckingSupport(); }));
  EXPECT_FALSE(speech()->notice()->isVisible());
}

// However the problem is found (no recogniser at all, or a language its models lack), the
// notice reads it as a sentence of its own before what to do about it.
TEST(SpeechFormNotice, ALanguageProblemReadsAsASentenceOfItsOwn) {
  struct Case {
    const char* name;
    std::function<void(DataControllerServices&)> services;
    // The expected text runs past the full stop into the next sentence. It would not match if the
    // problem lacked its full stop or ran straight into the advice.
    const char* reads;
  };
  // The first case has no locale source at all; the second has one whose list for the helper
  // engine lacks fr_FR.
  const Case cases[] = {
      {"no recogniser", [](DataControllerServices& s) { s.speechLocales.reset(); },
       "Speech recognition is not available. Speech in this language"},
      {"no model", [](DataControllerServices& s) { s.speechLocales = std::make_shared<EngineLocales>(); },
       "Install the package for fr_FR. Speech in this language"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because the services differ. The form below is declared later and
    // so is destroyed before it.
    ChannelViewsFixture f{c.services};
    f.data->setSpeechEngine(SpeechEngine::apple());
    AudioDeviceDescriptor desk = test::device(QStringLiteral("desk"), QStringLiteral("Desk"), {test::input(0, QStringLiteral("In 1"))});
    CommunicationChannel channel = test::localChannel(QStringLiteral("Desk"), desk, desk.inputChannels[0]);
    channel.speechLocale = LocaleIdentifier{QStringLiteral("fr_FR")};
    f.setItems({channel});
    ChannelConfigurationView form(ItemHandle::channel(*f.data, channel.id), nullptr, f.data.get(), f.services());
    form.show();
    ASSERT_NE(form.speechConfiguration(), nullptr);
    SpeechConfigurationView* speech = form.speechConfiguration();
    ASSERT_TRUE(test::waitUntil([&] { return speech->hasLoadedLanguages() && !speech->isCheckingSupport(); }));
    EXPECT_TRUE(speech->notice()->isVisible());
    EXPECT_TRUE(speech->notice()->text().contains(QString::fromLatin1(c.reads))) << speech->notice()->text().toStdString();
  }
}

}  // namespace
}  // namespace quorvel
