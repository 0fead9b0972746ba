#pragma once

#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/ErrorAlert.h"
#include "UI/Settings/SettingsServices.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <optional>

namespace quorvel {

class DataController;

// The "Application API" page: switches the local API on and off, sets its port and whether
// requests need the key, shows, copies and replaces the key, and shows whether the server
// listens. Every control writes the data controller at once; the key starts masked each time
// the page is made and is never written to the log.
class ApplicationAPISettingsPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaskLength = 12;

  ApplicationAPISettingsPage(DataController& dataController, SettingsServices services, QWidget* parent = nullptr);

  QCheckBox* enableSwitch() const { return enable_; }
  QGroupBox* settingsSection() const { return settings_; }
  QLineEdit* portField() const { return port_; }
  QLabel* portError() const { return portError_; }
  QWidget* statusRow() const { return statusRow_; }
  QLabel* statusLabel() const { return status_; }
  QCheckBox* authenticationSwitch() const { return auth_; }
  // Shown while the API is on without authentication: anyone on the network can use it.
  QLabel* openAccessWarning() const { return openWarning_; }
  QWidget* keyRow() const { return keyRow_; }
  ElidedLabel* keyLabel() const { return key_; }
  // Why there is no key while authentication asks for one.
  QLabel* keyProblem() const { return keyProblem_; }
  QToolButton* revealButton() const { return reveal_; }
  QToolButton* copyButton() const { return copy_; }
  QPushButton* regenerateButton() const { return regenerate_; }
  QPushButton* documentationLink() const { return docs_; }

  // Shows why a new key could not be stored (the old key stays in use).
  ErrorAlert* errorAlert() const { return errorAlert_; }
  bool isKeyHidden() const { return hideKey_; }
  // The documentation page of the running server; empty while no server is bound.
  QUrl documentationUrl() const;

 private:
  void refresh();
  std::optional<int> validatedPort(const QString& text);
  void commitPort();
  void copyKey();
  void regenerateKey();

  DataController& data_;
  SettingsServices services_;
  bool hideKey_ = true;

  QCheckBox* enable_;
  QGroupBox* settings_;
  QLineEdit* port_;
  QLabel* portError_;
  QWidget* statusRow_;
  QLabel* statusIcon_;
  QLabel* status_;
  QCheckBox* auth_;
  QLabel* openWarning_;
  QWidget* keyRow_;
  ElidedLabel* key_;
  QLabel* keyProblem_;
  QToolButton* reveal_;
  QToolButton* copy_;
  QPushButton* regenerate_;
  QPushButton* docs_;
  ErrorAlert* errorAlert_;
};

}  // namespace quorvel
