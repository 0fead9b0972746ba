#include "UI/Automations/Messages/MIDIEventPCView.h"

#include "UI/Automations/Messages/MIDIEventChannelView.h"
#include "UI/Helpers/StepperTextField.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

MIDIEventPCView::MIDIEventPCView(Binding<MIDIProgramChange> payload, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)) {
  channel_ = new MIDIEventChannelView(
      Binding<std::int64_t>([this] { return payload_.get().channel.value(); },
                            [this](const std::int64_t& value) {
                              auto p = payload_.get();
                              p.channel = value;
                              payload_.set(p);
                            }),
      this);
  program_ = new StepperTextField(QStringLiteral("Program"), static_cast<int>(payload_.get().program.value()), 0, 127,
                                  1, 50, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(channel_);
  layout->addWidget(program_);

  connect(program_, &StepperTextField::valueChanged, this, [this](double value) {
    auto p = payload_.get();
    p.program = static_cast<std::int64_t>(value);
    QPointer<MIDIEventPCView> guard(this);
    payload_.set(p);
    if (guard) refresh();
  });
}

void MIDIEventPCView::refresh() {
  const MIDIProgramChange p = payload_.get();
  channel_->refresh();
  const QSignalBlocker blocker(program_);
  if (program_->value() != p.program.value()) program_->setValue(p.program.value());
}

}  // namespace quorvel

#include "moc_MIDIEventPCView.cpp"
