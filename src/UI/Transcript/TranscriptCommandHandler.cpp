#include "UI/Transcript/TranscriptCommandHandler.h"

namespace quorvel {

TranscriptCommandHandler::TranscriptCommandHandler(TranscriptDataSource* dataSource, TranscriptCommandCenter* commands,
                                                   SelectionProvider frontmostSelection, QObject* parent)
    : QObject(parent), dataSource_(dataSource), frontmostSelection_(std::move(frontmostSelection)) {
  connect(commands, &TranscriptCommandCenter::clearTranscriptAction, this,
          &TranscriptCommandHandler::performClearTranscript);
  connect(commands, &TranscriptCommandCenter::markTranscriptAsReadAction, this,
          &TranscriptCommandHandler::performMarkAsRead);
  connect(commands, &TranscriptCommandCenter::sendTextToChannelAction, this,
          &TranscriptCommandHandler::performSendText);
}

std::optional<QUuid> TranscriptCommandHandler::itemFor(const ChannelTarget& target) const {
  if (const auto* item = std::get_if<ChannelTarget::Item>(&target.value)) return item->id;
  if (const auto* dynamic = std::get_if<ChannelTarget::Dynamic>(&target.value)) {
    return resolveDynamicChannel(dataSource_->configuration(), dynamic->text);
  }
  if (std::holds_alternative<ChannelTarget::Selected>(target.value)) {
    return frontmostSelection_ ? frontmostSelection_() : std::nullopt;
  }
  return std::nullopt;
}

void TranscriptCommandHandler::performClearTranscript(const QVariant& object) {
  if (!dataSource_ || object.metaType() != QMetaType::fromType<ClearTranscriptCommand>()) return;
  const ChannelTarget target = object.value<ClearTranscriptCommand>().target;
  if (std::holds_alternative<ChannelTarget::All>(target.value)) {
    dataSource_->clearAllTranscripts();
  } else if (auto item = itemFor(target)) {
    dataSource_->clearTranscript(*item);
  } else {
    return;
  }
  emit transcriptCleared();
}

void TranscriptCommandHandler::performMarkAsRead(const QVariant& object) {
  if (!dataSource_ || object.metaType() != QMetaType::fromType<MarkTranscriptAsReadCommand>()) return;
  const ChannelTarget target = object.value<MarkTranscriptAsReadCommand>().target;
  if (std::holds_alternative<ChannelTarget::All>(target.value)) {
    dataSource_->transcript().markAllSeen();
  } else if (auto item = itemFor(target)) {
    dataSource_->markTranscriptSeen(*item);
  }
}

void TranscriptCommandHandler::performSendText(const QVariant& object) {
  if (!dataSource_ || object.metaType() != QMetaType::fromType<SendTextToChannelCommand>()) return;
  const auto command = object.value<SendTextToChannelCommand>();
  ChannelTarget target = command.target;
  // The data controller cannot know which window is in front; hand it the item instead.
  if (std::holds_alternative<ChannelTarget::Selected>(target.value)) {
    auto selection = frontmostSelection_ ? frontmostSelection_() : std::nullopt;
    if (!selection) return;
    target = ChannelTarget::item(*selection);
  }
  dataSource_->sendTextToChannel(command.text, target);
}

}  // namespace quorvel

#include "moc_TranscriptCommandHandler.cpp"
