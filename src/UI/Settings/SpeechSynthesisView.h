#pragma once

#include "Platform/SpeechSynthesis/SpeechVoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <vector>

namespace quorvel {

class SpeechSynthesizer;

// The "Speech Synthesis" section of the General page: spoken output on or off and, while on,
// its language, voice and rate. Edits the synthesiser's options directly, one field per
// change; keeps no copy of them.
class SpeechSynthesisView : public QGroupBox {
  Q_OBJECT

 public:
  static constexpr int kRateSteps = 1000;

  // A language of the Language menu: its minimal identifier ("en") and name.
  struct Language {
    QString identifier;
    QString name;
    bool operator==(const Language&) const = default;
  };
  // A titled part of the Voice menu: the voices of one dialect, by name.
  struct DialectSection {
    QString title;
    std::vector<SpeechVoice> voices;
  };

  SpeechSynthesisView(SpeechSynthesizer& synthesizer, std::vector<SpeechVoice> voices, QWidget* parent = nullptr);

  // Every language some voice speaks, by name.
  static QList<Language> availableLanguages(const std::vector<SpeechVoice>& voices);
  // The voices of `language` (a minimal identifier), one section per dialect, by title.
  static QList<DialectSection> voiceSections(const std::vector<SpeechVoice>& voices, const QString& language);
  // The chosen language, else the user's.
  static QString effectiveLanguage(const std::optional<QString>& chosen);

  QCheckBox* enableSwitch() const { return enable_; }
  QWidget* optionRows() const { return options_; }
  QComboBox* languageMenu() const { return language_; }
  QComboBox* voiceMenu() const { return voice_; }
  QSlider* rateSlider() const { return rate_; }

 private:
  void refresh();
  void rebuildMenus();

  SpeechSynthesizer& synthesizer_;
  std::vector<SpeechVoice> voices_;
  QCheckBox* enable_;
  QWidget* options_;
  QComboBox* language_;
  QComboBox* voice_;
  QSlider* rate_;
};

}  // namespace quorvel
