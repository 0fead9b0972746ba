#pragma once

#include "DocumentSchema/LanguageIdentifier.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QList>

#include <optional>

namespace quorvel {

class DataController;

// The "Translation" section of the General page: live translation on or off and the target
// language. Where translation cannot run here the switch is shown off and inert. A change of
// language drops every entry's translation so that all are translated again.
class TranslationSection : public QGroupBox {
  Q_OBJECT

 public:
  TranslationSection(DataController& dataController, bool isTranslationAvailable, QWidget* parent = nullptr);

  QCheckBox* enableSwitch() const { return enable_; }
  QWidget* languageRow() const { return languageRow_; }
  QLabel* loadingLabel() const { return loading_; }
  QComboBox* languageMenu() const { return language_; }

  // The name of a language in the user's language, or its tag.
  static QString displayName(const LanguageIdentifier& language);

 private:
  void refresh();
  void languageChosen(int index);
  void clearTranslations();

  DataController& data_;
  QCheckBox* enable_;
  QWidget* languageRow_;
  QLabel* loading_;
  QComboBox* language_;
  QList<std::optional<LanguageIdentifier>> rows_;  // the value of each menu row (none for the divider)
  std::optional<LanguageIdentifier> shownLanguage_;
};

}  // namespace quorvel
