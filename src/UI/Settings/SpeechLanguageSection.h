#pragma once

#include "DocumentSchema/LocaleIdentifier.h"
#include "Platform/SystemCapabilities/SystemCapabilities.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QList>

namespace quorvel {

class DataController;
class SpeechEngineRows;

// The "Speech Processing" section of the General page: the engine rows and the default
// language, from the languages the current engine recognises (loaded each time the section is
// made). A stored language the engine does not offer stays chosen, marked "(Not Available)".
class SpeechLanguageSection : public QGroupBox {
  Q_OBJECT

 public:
  SpeechLanguageSection(DataController& dataController, SystemCapabilities system, QWidget* parent = nullptr);

  SpeechEngineRows* engineRows() const { return engineRows_; }
  QComboBox* languageMenu() const { return language_; }
  bool hasLoadedLanguages() const { return loaded_; }

 private:
  void refresh();
  void languageChosen(int index);

  DataController& data_;
  SpeechEngineRows* engineRows_;
  QComboBox* language_;
  QList<LocaleIdentifier> available_;
  bool loaded_ = false;
};

}  // namespace quorvel
