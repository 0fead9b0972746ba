#pragma once

#include "Platform/SystemCapabilities/SystemCapabilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

namespace quorvel {

class DataController;

// The speech engine rows of the speech section: the "Engine" menu (only where both engines can
// run) and, while the in-process engine is chosen, its etiquette option. Writes the data
// controller's engine; keeps no copy of it.
class SpeechEngineRows : public QWidget {
  Q_OBJECT

 public:
  SpeechEngineRows(DataController& dataController, SystemCapabilities system, QWidget* parent = nullptr);

  QWidget* engineRow() const { return engineRow_; }
  QComboBox* engineMenu() const { return engine_; }
  QWidget* optionsRow() const { return optionsRow_; }
  QCheckBox* etiquetteSwitch() const { return etiquette_; }

 private:
  void refresh();
  void engineChosen(int index);

  DataController& data_;
  QWidget* engineRow_;
  QComboBox* engine_;
  QWidget* optionsRow_;
  QCheckBox* etiquette_;
};

}  // namespace quorvel
