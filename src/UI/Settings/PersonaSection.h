#pragma once

#include "Model/LanguageMode.h"
#include "Platform/LanguageModel/LanguageModelAvailability.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

namespace quorvel {

class DataController;

// The "Sandbox" section of the General page: the persona finished entries are rewritten in,
// or "Off". The personas can be chosen only where the on-device model is available; elsewhere
// a notice gives the model's reason.
class PersonaSection : public QGroupBox {
  Q_OBJECT

 public:
  PersonaSection(DataController& dataController, const LanguageModelAvailability& model, QWidget* parent = nullptr);

  QComboBox* personaMenu() const { return persona_; }
  QLabel* unavailableNotice() const { return unavailable_; }

 private:
  void refresh();

  DataController& data_;
  QComboBox* persona_;
  QLabel* unavailable_;
};

}  // namespace quorvel
