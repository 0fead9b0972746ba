#pragma once

#include "UI/Helpers/ElidedLabel.h"

#include "UI/Settings/SettingsServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {

class AppearanceManager;
class DataController;
class PersonaSection;
class PreferenceStore;
class SettingsViewModel;

// The General page: the way to the configuration page, the appearance, the transcript font,
// timestamps, the sections other modules add, and the version line.
class GeneralSettingsPage : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kTranscriptFontKey = QStringLiteral("transcriptFont");
  static inline const QString kShowTimestampsKey = QStringLiteral("showTimestamps");

  GeneralSettingsPage(DataController& dataController, SettingsViewModel& viewModel, AppearanceManager& appearance,
                      PreferenceStore& preferences, SettingsServices services, QWidget* parent = nullptr);

  // Places a section (auto-clear, speech language, ...) above the version line.
  void addSection(QWidget* section);

  QPushButton* configurationRow() const { return configurationRow_; }
  QLabel* configurationName() const { return configurationName_; }
  QComboBox* appearanceMenu() const { return appearance_; }
  QComboBox* fontMenu() const { return font_; }
  QCheckBox* timestampsToggle() const { return timestamps_; }
  QLabel* versionLine() const { return version_; }
  PersonaSection* personaSection() const { return persona_; }

  // "Quorvel <version> (<build>)".
  static QString versionText();

 private:
  void refresh();
  void fontChosen(int index);

  DataController& data_;
  SettingsViewModel& viewModel_;
  AppearanceManager& appearanceManager_;
  PreferenceStore& preferences_;
  QVBoxLayout* sections_;
  QPushButton* configurationRow_;
  ElidedLabel* configurationName_;
  QComboBox* appearance_;
  QComboBox* font_;
  QCheckBox* timestamps_;
  QLabel* version_;
  PersonaSection* persona_;
};

}  // namespace quorvel
