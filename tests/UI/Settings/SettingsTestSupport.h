/*
 * Gives the settings tests a real data controller on a temporary settings file, with the system
 * around it replaced by fakes. Permission answers and translation languages are held back until
 * the test delivers them, so it can look at the state before and after. SettingsFixture makes the
 * controller, can replace it to test what was stored, and supplies services that record what a
 * page asked for. Pages refer to the controller, so they must be gone before reload() or the
 * fixture's end.
 */
#pragma once

#include "Data/DataController.h"
#include "Data/DataTestSupport.h"  // the fake device watch
#include "UI/Helpers/AppearanceManager.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/SettingsViewModel.h"
#include "UI/Shell/PreferenceStore.h"
#include "support/TestSupport.h"

#include <QPromise>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel::test {

// Permissions whose answers arrive only when the test gives them.
class HeldPermissions : public AudioPermissions {
 public:
  int input = 0;   // not determined
  int speech = 0;  // not determined
  // Waiting callbacks, oldest first; each answer below goes to the one at the front.
  std::vector<std::function<void(bool)>> inputRequests;
  std::vector<std::function<void(int)>> speechRequests;

  int inputAuthorization() const override { return input; }
  int speechAuthorization() const override { return speech; }
  void requestInputAccess(std::function<void(bool)> done) override { inputRequests.push_back(std::move(done)); }
  void requestSpeechAccess(std::function<void(int)> done) override { speechRequests.push_back(std::move(done)); }

  // Needs a waiting request. The status is stored before the callback runs, so a callback that
  // asks for the authorization sees the new value.
  void answerInput(int status) {
    input = status;
    auto done = std::move(inputRequests.front());
    // Taken out of the queue before it is called, so a callback that asks again simply adds a new
    // request at the end.
    inputRequests.erase(inputRequests.begin());
    // This callback takes a yes or no, and only status 3 is a yes. The speech callback gets the
    // status itself.
    done(status == 3);
  }
  void answerSpeech(int status) {
    speech = status;
    auto done = std::move(speechRequests.front());
    speechRequests.erase(speechRequests.begin());
    done(status);
  }
};

// Both engines recognise the same two languages.
class FixedLocales : public SpeechLocaleSource {
 public:
  QFuture<std::set<QString>> supportedLocales(const SpeechEngine&) override {
    return QtFuture::makeReadyFuture(std::set<QString>{QStringLiteral("en_US"), QStringLiteral("de_DE")});
  }
  QFuture<std::optional<QString>> languageProblem(const SpeechEngine&, const QString& locale) override {
    // An empty locale counts as known. For "fr_FR" the answer would be "Install the package for
    // fr_FR".
    const bool known = locale.isEmpty() || locale == QStringLiteral("en_US") || locale == QStringLiteral("de_DE");
    return QtFuture::makeReadyFuture(known ? std::optional<QString>()
                                           : std::optional<QString>(QStringLiteral("Install the package for ") + locale));
  }
};

// Translation languages that arrive when the test delivers them.
class HeldTranslationLanguages : public TranslationLanguageSource {
 public:
  QPromise<QList<LanguageIdentifier>> promise;
  // Each call returns a future of the same promise, so one deliver() completes them all.
  QFuture<QList<LanguageIdentifier>> supportedLanguages() override {
    promise.start();
    return promise.future();
  }
  void deliver(const QList<LanguageIdentifier>& languages) {
    promise.addResult(languages);
    // The future counts as complete only after finish(); adding the result is not enough.
    promise.finish();
  }
};

// A data controller on a temporary settings file, with the stores the settings pages use.
struct SettingsFixture {
  QTemporaryDir dir;
  // Shared with every controller the fixture makes, so a new one reads what the last one wrote. It
  // is declared after the directory that holds its file.
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat);
  // Points into the current controller's services, which own the object. reload() replaces it, so
  // a copy taken earlier is no longer valid.
  HeldPermissions* permissions = nullptr;
  std::shared_ptr<HeldTranslationLanguages> translationLanguages = std::make_shared<HeldTranslationLanguages>();
  std::unique_ptr<DataController> data;
  SettingsViewModel viewModel;
  std::vector<Appearance> applied;
  // Declared after the list its callback fills, so the list exists before the manager and outlives
  // it.
  AppearanceManager appearance{*settings, [this](Appearance a) { applied.push_back(a); }};
  PreferenceStore preferences{settings};
  std::vector<QUrl> openedUrls;
  std::vector<SystemSettingsPane> openedPanes;
  int quits = 0;
  int keysMade = 0;
  std::vector<QString> savedKeys;
  bool keyringAccepts = true;
  bool systemSettingsAvailable = true;

  explicit SettingsFixture(std::function<void(HeldPermissions&)> setUpPermissions = {},
                           std::unique_ptr<AudioDeviceWatching> deviceWatch = nullptr) {
    makeController(std::move(setUpPermissions), std::move(deviceWatch));
  }

  // A new data controller that reads what the previous one stored.
  void reload() {
    // Saving is normally delayed, so it is requested here before the controller goes. The old
    // controller is destroyed before the new one reads the settings.
    data->save(true);
    data.reset();
    makeController();
  }

  // No device watch given: a fake one, whose audio server answers.
  void makeController(std::function<void(HeldPermissions&)> setUpPermissions = {},
                      std::unique_ptr<AudioDeviceWatching> deviceWatch = nullptr) {
    DataControllerServices s;
    s.settings = settings;
    s.deviceWatch = deviceWatch ? std::move(deviceWatch) : std::make_unique<FakeDeviceWatch>();
    auto held = std::make_unique<HeldPermissions>();
    // Runs before the controller exists, so the statuses set here are already in place when it
    // first asks for them.
    if (setUpPermissions) setUpPermissions(*held);
    // Taken before the move below, which leaves the unique pointer empty.
    permissions = held.get();
    s.permissions = std::move(held);
    s.speechSynthesisFlag = [] { return false; };
    s.speechLocales = std::make_shared<FixedLocales>();
    s.system = SystemCapabilities(SystemCapabilities::Overrides{std::nullopt, std::nullopt, true, std::nullopt});
    s.translationLanguages = translationLanguages;
    s.saveDebounce = std::chrono::milliseconds(50);
    s.deviceSettle = std::chrono::milliseconds(20);
    data = std::make_unique<DataController>(std::move(s));
  }

  // The callbacks refer to this fixture and must not outlive it. They read its flags when called,
  // so a test can change keyringAccepts or systemSettingsAvailable after the page is built.
  SettingsServices services() {
    SettingsServices s;
    s.openUrl = [this](const QUrl& url) { openedUrls.push_back(url); };
    s.openSystemSettings = [this](SystemSettingsPane pane) { openedPanes.push_back(pane); };
    s.hasSystemSettings = [this](SystemSettingsPane) { return systemSettingsAvailable; };
    // Counts up before formatting, so the first key is "generated-key-1".
    s.generateApiKey = [this] { return QStringLiteral("generated-key-%1").arg(++keysMade); };
    s.saveApiKey = [this](const QString& key) {
      // A refused key is not recorded, so savedKeys holds just those that were accepted.
      if (!keyringAccepts) return false;
      savedKeys.push_back(key);
      return true;
    };
    s.fontFamilies = [] { return QStringList{QStringLiteral("Serif Family"), QStringLiteral("Mono Family")}; };
    s.quit = [this] { ++quits; };
    return s;
  }
};

}  // namespace quorvel::test
