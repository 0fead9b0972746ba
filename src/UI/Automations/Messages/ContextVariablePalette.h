#pragma once

#include "UI/Automations/Messages/TriggerKind.h"
#include "UI/Automations/Messages/TriggerKindValue.h"

#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// A collapsible reference of the {name} placeholders that action templates may hold: the
// general ones and those of the edited automation's trigger kind. With an insert action the
// chips are buttons that pass their placeholder to it; without one they are plain labels.
// The palette never edits text itself.
class ContextVariablePalette : public QWidget {
  Q_OBJECT

 public:
  struct Variable {
    QString token;
    QString description;
    // "{" + token + "}", nothing trimmed or escaped.
    QString placeholder() const { return QStringLiteral("{") + token + QStringLiteral("}"); }
  };
  struct Section {
    QString title;
    std::vector<Variable> variables;
  };

  // `triggerKind`: the editor page's value, followed as it changes; null reads as absent.
  explicit ContextVariablePalette(TriggerKindValue* triggerKind,
                                  std::function<void(const QString& placeholder)> onInsert = {},
                                  QWidget* parent = nullptr);

  // "General" first, then the sections of the kind; absent: message, OSC and MIDI.
  static std::vector<Section> sections(std::optional<TriggerKind> kind);

  bool isExpanded() const;
  void setExpanded(bool expanded);
  QToolButton* disclosureButton() const { return disclosure_; }
  QWidget* content() const { return content_; }

 private:
  void rebuild();

  QPointer<TriggerKindValue> triggerKind_;
  std::function<void(const QString&)> onInsert_;
  std::optional<TriggerKind> shownKind_;
  bool built_ = false;
  bool expanded_ = false;
  QToolButton* disclosure_;
  QWidget* content_;
};

}  // namespace quorvel
