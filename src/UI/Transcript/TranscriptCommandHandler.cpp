/*
 * Connects the command center's three transcript signals to the data source. Each slot first
 * checks that the source still exists and that the variant holds exactly its own command type.
 * Clear and mark then resolve their target through itemFor, while send passes its target on
 * unresolved. A clear or mark target that resolves to no item changes nothing.
 */
#include "UI/Transcript/TranscriptCommandHandler.h"

namespace quorvel {

TranscriptCommandHandler::TranscriptCommandHandler(TranscriptDataSource* dataSource, TranscriptCommandCenter* commands,
                                                   SelectionProvider selectionForCommands, QObject* parent)
    : QObject(parent), dataSource_(dataSource), selectionForCommands_(std::move(selectionForCommands)) {
  connect(commands, &TranscriptCommandCenter::clearTranscriptAction, this,
          &TranscriptCommandHandler::performClearTranscript);
  connect(commands, &TranscriptCommandCenter::markTranscriptAsReadAction, this,
          &TranscriptCommandHandler::performMarkAsRead);
  connect(commands, &TranscriptCommandCenter::sendTextToChannelAction, this,
          &TranscriptCommandHandler::performSendText);
}

// Relies on the caller having checked dataSource_. The All target yields none here, so callers
// have to handle it before they ask.
std::optional<QUuid> TranscriptCommandHandler::itemFor(const ChannelTarget& target) const {
  if (const auto* item = std::get_if<ChannelTarget::Item>(&target.value)) return item->id;
  if (const auto* dynamic = std::get_if<ChannelTarget::Dynamic>(&target.value)) {
    return resolveDynamicChannel(dataSource_->configuration(), dynamic->text);
  }
  if (std::holds_alternative<ChannelTarget::Selected>(target.value)) {
    return selectionForCommands_ ? selectionForCommands_() : std::nullopt;
  }
  return std::nullopt;
}

void TranscriptCommandHandler::performClearTranscript(const QVariant& object) {
  // The QPointer turns null when the source is destroyed. The type is compared first because
  // value() hands back a default-constructed command for an object it cannot convert.
  if (!dataSource_ || object.metaType() != QMetaType::fromType<ClearTranscriptCommand>()) return;
  const ChannelTarget target = object.value<ClearTranscriptCommand>().target;
  if (std::holds_alternative<ChannelTarget::All>(target.value)) {
    dataSource_->clearAllTranscripts();
  } else if (auto item = itemFor(target)) {
    dataSource_->clearTranscript(*item);
  } else {
    // Nothing was cleared, so transcriptCleared must not make the views rebuild.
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
  // "selected" stays as it is: the data controller sends to its own selected item, whichever
  // window is in front.
  dataSource_->sendTextToChannel(command.text, command.target);
}

}  // namespace quorvel

#include "moc_TranscriptCommandHandler.cpp"
