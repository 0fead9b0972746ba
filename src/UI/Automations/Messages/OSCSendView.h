#pragma once

#include "Control/DeviceProfile.h"
#include "Control/OSCArgument.h"
#include "Control/OSCMessage.h"
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace quorvel {

class ContextVariablePalette;
class OSCAddressAutocompleteField;
class OSCArgumentEditor;

// Edits an OSC send: the destination (one configured destination or all), the address with
// completion, the {name} path parameters filled from the trigger, the typed arguments with
// the hints of a matching device pattern, and the template variables. Every edit is written
// through the binding at once; call refresh() after the bound value changed elsewhere.
class OSCSendView : public QWidget {
  Q_OBJECT

 public:
  OSCSendView(Binding<OSCSend> send, AutomationEditorEnvironment environment, QWidget* parent = nullptr);

  void refresh();

  // The names of the address's {name} segments in order, repeats included; "{}" and "{a,b}"
  // are not parameters.
  static QStringList pathParameterNames(const QString& addressPattern);
  // The argument a device pattern's hint starts from.
  static OSCArgument defaultArgument(const PatternArgumentDefinition& hint);
  // "<type>" or "<type> <unit>".
  static QString hintText(const PatternArgumentDefinition& hint);

  // The device pattern that matches the address, from any profile.
  std::optional<PatternDefinition> matchingPattern() const;
  std::optional<QString> argumentHint(std::size_t index) const;

  void addArgument();
  void removeArgument(std::size_t index);
  void autoPopulateArguments(const PatternDefinition& pattern);

  QLabel* destinationLabel() const { return destinationTitle_; }
  QComboBox* destinationPicker() const { return destination_; }
  OSCAddressAutocompleteField* addressField() const { return address_; }
  // Hidden when the address has no parameters.
  QWidget* pathParameters() const { return parameters_; }
  QToolButton* pathParametersDisclosure() const { return parametersDisclosure_; }
  QWidget* pathParameterRows() const { return parameterRows_; }
  // One row per argument, in order.
  int argumentRowCount() const { return static_cast<int>(rows_.size()); }
  OSCArgumentEditor* argumentEditor(int row) const;
  QLabel* argumentHintLabel(int row) const;
  QToolButton* removeArgumentButton(int row) const;
  QPushButton* addArgumentButton() const { return add_; }
  QPushButton* autoPopulateButton() const { return autoPopulate_; }
  ContextVariablePalette* variablePalette() const { return palette_; }

 private:
  struct ArgumentRow {
    QWidget* widget;
    QLabel* hint;
    OSCArgumentEditor* editor;
    QToolButton* remove;
  };
  void write(const std::function<void(OSCSend&)>& change);
  void refreshDestinations();
  void refreshParameters();
  void refreshArguments();
  Binding<OSCArgument> argumentBinding(std::size_t index);

  Binding<OSCSend> send_;
  AutomationEditorEnvironment environment_;
  QLabel* destinationTitle_;
  QComboBox* destination_;
  std::vector<std::optional<QUuid>> destinationOptions_;
  OSCAddressAutocompleteField* address_;
  QWidget* parameters_;
  QToolButton* parametersDisclosure_;
  QWidget* parameterRows_;
  QStringList shownParameters_;
  QVBoxLayout* argumentsLayout_;
  std::vector<ArgumentRow> rows_;
  QPushButton* add_;
  QPushButton* autoPopulate_;
  ContextVariablePalette* palette_;
};

}  // namespace quorvel
