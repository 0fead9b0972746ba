#pragma once

#include "UI/Automations/Messages/TriggerKind.h"

#include <QObject>

#include <optional>

namespace quorvel {

// The trigger kind of the automation being edited, shared by everything on its editor page:
// the page sets it whenever the trigger changes, the template variable palettes follow it.
// Absent (the default) where no automation page sets it. Main thread only.
class TriggerKindValue : public QObject {
  Q_OBJECT

 public:
  explicit TriggerKindValue(QObject* parent = nullptr) : QObject(parent) {}

  const std::optional<TriggerKind>& value() const { return value_; }
  // Signals only when the value changes.
  void setValue(std::optional<TriggerKind> value);

 signals:
  void valueChanged();

 private:
  std::optional<TriggerKind> value_;
};

}  // namespace quorvel
