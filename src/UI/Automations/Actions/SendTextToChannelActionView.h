#pragma once

#include "Automation/AutomationAction.h"
#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QPlainTextEdit>
#include <QWidget>

namespace quorvel {

class ActionTargetChannelView;
class ContextVariablePalette;
class TriggerKindValue;

// The settings of a send-text action: the target channels, the text template (one to four
// lines tall, scrolling beyond) and the template variables of the automation's trigger kind
// for reference. The template is stored exactly as typed.
// Value passing: reads `payload` on refresh() and writes it through the binding on every edit.
class SendTextToChannelActionView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaximumTemplateLines = 4;

  // `triggerKind`: the editor page's trigger kind for the palette; null reads as absent.
  SendTextToChannelActionView(Binding<SendTextToChannelPayload> payload, SessionConfiguration configuration,
                              TriggerKindValue* triggerKind, QWidget* parent = nullptr);

  // The configuration as it is now; re-reads the payload.
  void setConfiguration(SessionConfiguration configuration);
  void refresh();

  ActionTargetChannelView* targetView() const { return target_; }
  QPlainTextEdit* templateField() const { return template_; }
  // How many lines the template field shows without scrolling.
  int visibleTemplateLines() const { return visibleLines_; }
  ContextVariablePalette* palette() const { return palette_; }

 private:
  void write(const QString& templateText);
  void fitTemplateHeight();

  Binding<SendTextToChannelPayload> payload_;
  ActionTargetChannelView* target_;
  QPlainTextEdit* template_;
  int visibleLines_ = 1;
  ContextVariablePalette* palette_;
};

}  // namespace quorvel
