#pragma once

#include "DocumentSchema/LocaleIdentifier.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvel {

class DataController;

// The "Speech Processing" section: the language speech is recognised in, from the languages
// the current engine offers (loaded each time the section is made), and, with the helper
// engine, whether that language can be recognised on this machine.
//
// The application-wide form edits the default language ("Default Language", "System Setting"
// for none); the per-channel form edits one channel's language ("Language", "Application
// Setting" for none, meaning the channel follows the default). A bound language the engine
// does not offer stays chosen, marked "(Not Available)". The section writes only the binding;
// its owner calls refresh() when the bound value or the engine may have changed.
class SpeechConfigurationView : public QGroupBox {
  Q_OBJECT

 public:
  SpeechConfigurationView(bool isGlobal, Binding<std::optional<LocaleIdentifier>> locale, DataController& data,
                          QWidget* parent = nullptr);

  bool isGlobal() const { return isGlobal_; }
  // Rows of the application-wide form: placed before the language menu (the engine choice) or
  // after the notice (the language asset status).
  void addLeadingRow(QWidget* row);
  void addTrailingRow(QWidget* row);

  // Re-reads the bound value and the engine; a changed bound value is checked again.
  void refresh();

  QComboBox* languageMenu() const { return menu_; }
  QLabel* menuLabel() const { return menuLabel_; }
  // The notice under the menu: with the helper engine whether the language has an installed
  // model; with either engine, when it has none, which package to install.
  QLabel* notice() const { return notice_; }
  bool hasLoadedLanguages() const { return loaded_; }
  bool isLanguageSupported() const { return languageSupported_; }
  // True while a language check is waiting for its answer.
  bool isCheckingSupport() const { return checking_; }

 private:
  void languagesArrived(QList<LocaleIdentifier> locales);
  void chosen(int index);
  void updateLanguageSupport(const std::optional<LocaleIdentifier>& locale);
  void rebuildMenu();
  void updateNotice();

  bool isGlobal_;
  Binding<std::optional<LocaleIdentifier>> locale_;
  QPointer<DataController> data_;
  QVBoxLayout* leading_;
  QVBoxLayout* trailing_;
  QLabel* menuLabel_;
  QComboBox* menu_;
  QLabel* notice_;
  QList<LocaleIdentifier> available_;
  std::optional<LocaleIdentifier> lastBound_;
  bool loaded_ = false;
  bool languageSupported_ = false;
  QString languageProblem_;
  // The locale the last finished check was about (none: the application's or system's).
  std::optional<LocaleIdentifier> checkedLocale_;
  bool checking_ = false;
  std::uint64_t checkGeneration_ = 0;
};

}  // namespace quorvel
