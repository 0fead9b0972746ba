/*
 * Translates configurations, items, keywords and images between the model and protobuf messages.
 * Writing goes top down: the configuration writer calls an item writer, which fills the shared
 * envelope and then the channel or group payload. Reading mirrors this, dispatching on the
 * message's kind and replacing absent or unusable parts with defaults instead of reporting
 * failure. The configuration reader also makes item IDs unique, which the single-item readers
 * cannot do because they see one message at a time.
 */
#include "Model/ConfigurationConversion.h"

#include "DocumentSchema/PlatformConversions.h"
#include "Logging/Logging.h"
#include "Model/AutomationNormalization.h"
#include "Model/ChannelSourceConversion.h"
#include "Model/ItemLogText.h"

#include <QSet>

namespace quorvel {

namespace {

// Overloaded on the argument type so both directions read alike; the std::string side is UTF-8.
QString text(const std::string& value) { return QString::fromStdString(value); }
std::string text(const QString& value) { return value.toStdString(); }

// Builds the part of an item message that does not depend on its kind. The caller must still set a
// channel or group payload, or the configuration reader will skip the item.
QVCommunicationItem makeEnvelope(QUuid id, const QString& name, const std::optional<RgbaColor>& color,
                                 const ImageRepresentable& image, const QList<Keyword>& keywords) {
  QVCommunicationItem message;
  *message.mutable_id() = makeUUID(id);
  message.set_name(text(name));
  // Touching the mutable field would mark it present, so it is left alone when there is no colour
  // and reads back as none.
  if (color) *message.mutable_color() = makeColor(*color);
  *message.mutable_image() = makeImageMessage(image);
  for (const auto& k : keywords) *message.add_keywords() = makeKeywordMessage(k);
  return message;
}

// The fields channels and groups share; keywords whose text repeats an earlier one are dropped.
template <class Item>
void readEnvelope(const QVCommunicationItem& message, Item& item) {
  item.name = text(message.name());
  // Comparison is exact, so "Foo" and "foo" both stay, while of "a", "b", "a" only the first two
  // do.
  QSet<QString> texts;
  for (const auto& k : message.keywords()) {
    const QString keywordText = text(k.text());
    if (texts.contains(keywordText)) continue;
    texts.insert(keywordText);
    item.keywords.append(keyword(k));
  }
  if (message.has_color()) {
    const auto& c = message.color();
    // Alpha is fixed at 1.0, so a translucent model colour comes back opaque after a round trip.
    item.color = RgbaColor{c.red(), c.green(), c.blue(), 1.0};
  }
  if (message.has_image()) {
    // An image message without content yields none, and the item keeps the default symbol its type
    // starts with. A channel written with an application asset therefore comes back as "person".
    if (auto image = imageRepresentable(message.image())) item.image = std::move(*image);
  }
}

void logWrongKind() { Logging::logger("App")->error("Deserialization error. Should be fixed"); }

}  // namespace

QVImage makeImageMessage(const ImageRepresentable& image) {
  QVImage message;
  std::visit(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        // Resolved at compile time, because each payload type has different members and only the
        // matching branch may be compiled.
        if constexpr (std::is_same_v<T, ImageRepresentable::System>) {
          message.set_symbol_name(text(payload.name));
        } else if constexpr (std::is_same_v<T, ImageRepresentable::Bytes>) {
          // The length is passed explicitly, so image bytes containing zeros are kept whole.
          message.set_data(payload.data.constData(), static_cast<size_t>(payload.data.size()));
        } else if constexpr (std::is_same_v<T, ImageRepresentable::Emoji>) {
          message.set_emoji(text(payload.text));
        }
        // An application asset has no field: it is written as an empty image.
      },
      image.value);
  return message;
}

std::optional<ImageRepresentable> imageRepresentable(const QVImage& message) {
  if (!message.symbol_name().empty()) return ImageRepresentable::system(text(message.symbol_name()));
  if (!message.emoji().empty()) return ImageRepresentable::emoji(text(message.emoji()));
  if (!message.data().empty()) {
    return ImageRepresentable::bytes(
        QByteArray(message.data().data(), static_cast<qsizetype>(message.data().size())));
  }
  return std::nullopt;
}

QVKeyword makeKeywordMessage(const Keyword& keyword) {
  QVKeyword message;
  message.set_text(text(keyword.text));
  message.set_should_highlight(keyword.shouldHighlight);
  *message.mutable_highlight_color() = keyword.highlightColor;
  message.set_replacement_text(text(keyword.replacementText));
  message.set_sensitive(keyword.isSensitive);
  return message;
}

Keyword keyword(const QVKeyword& message) {
  Keyword result;
  result.text = text(message.text());
  result.shouldHighlight = message.should_highlight();
  result.highlightColor = message.has_highlight_color() ? message.highlight_color() : QVColor();
  result.replacementText = text(message.replacement_text());
  result.isSensitive = message.sensitive();
  return result;
}

QVCommunicationItem makeItemMessage(const CommunicationChannel& channel) {
  auto message = makeEnvelope(channel.id, channel.name, channel.color, channel.image, channel.keywords);
  *message.mutable_channel() = makeChannelMessage(channel);
  return message;
}

QVCommunicationItem makeItemMessage(const CommunicationGroup& group) {
  auto message = makeEnvelope(group.id, group.name, group.color, group.image, group.keywords);
  auto* payload = message.mutable_group();
  for (const auto& member : group.channels) *payload->add_channels() = makeUUID(member);
  payload->set_share_on_network(group.shareOnNetwork);
  payload->set_group_password(text(group.groupPassword));
  return message;
}

QVCommunicationItem makeItemMessage(const CommunicationItem& item) {
  if (const auto* c = item.channel()) return makeItemMessage(*c);
  // The variant has just two alternatives, so an item that is not a channel has a group to
  // dereference.
  return makeItemMessage(*item.group());
}

CommunicationChannel communicationChannel(const QVCommunicationItem& message) {
  CommunicationChannel channel(uuidOrNewRandom(message.id()));
  readEnvelope(message, channel);
  // The envelope is read before this check, so a message of another kind still yields its name,
  // keywords and image, with the default source.
  if (message.kind_case() != QVCommunicationItem::kChannel) {
    logWrongKind();
    return channel;
  }
  applyChannelMessage(message.channel(), channel);
  return channel;
}

CommunicationGroup communicationGroup(const QVCommunicationItem& message) {
  CommunicationGroup group(uuidOrNewRandom(message.id()));
  readEnvelope(message, group);
  if (message.kind_case() != QVCommunicationItem::kGroup) {
    logWrongKind();
    return group;
  }
  const auto& payload = message.group();
  // Repeated members are dropped by the configuration the group goes into.
  for (const auto& member : payload.channels()) {
    // Only the ID itself is checked here; whether a channel has it cannot be known from one item
    // message.
    const auto id = foundationUUID(member);
    // A group is never its own member.
    if (!id || *id == group.id) continue;
    group.channels.append(*id);
  }
  group.shareOnNetwork = payload.share_on_network();
  group.groupPassword = text(payload.group_password());
  return group;
}

QVConfiguration makeConfigurationMessage(const SessionConfiguration& configuration) {
  QVConfiguration message;
  *message.mutable_id() = makeUUID(configuration.id());
  message.set_name(text(configuration.name()));
  for (const auto& item : configuration.channels()) *message.add_channels() = makeItemMessage(item);
  for (const auto& k : configuration.keywords()) *message.add_keywords() = makeKeywordMessage(k);
  for (const auto& automation : configuration.automations()) *message.add_automations() = automation;
  return message;
}

SessionConfiguration sessionConfiguration(const QVConfiguration& message) {
  QList<CommunicationItem> items;
  items.reserve(message.channels_size());
  // Holds the IDs of the items kept so far, including the fresh ones, so each new item is checked
  // against all before it.
  QSet<QUuid> seen;
  seen.reserve(message.channels_size());
  for (const auto& itemMessage : message.channels()) {
    // Optional because CommunicationItem has no default constructor and its kind is known only
    // inside the switch.
    std::optional<CommunicationItem> item;
    switch (itemMessage.kind_case()) {
      case QVCommunicationItem::kGroup:
        item = communicationGroup(itemMessage);
        break;
      case QVCommunicationItem::kChannel:
        item = communicationChannel(itemMessage);
        break;
      default:
        Logging::logger("Data Controller")->error("Unknown serialized item. {}", redactedText(itemMessage));
        // Continues the outer loop, not just the switch, so the empty optional is never
        // dereferenced below.
        continue;
    }
    // A second item under a taken id is another item all the same: it keeps its place under a
    // fresh id (group members naming the id mean the first).
    if (seen.contains(item->id())) {
      // Channels with IDs A, B, A become A, B and a new ID, while a group listing A still names
      // the first one.
      const auto fresh = QUuid::createUuid();
      if (auto* channel = item->channel()) {
        channel->id = fresh;
      } else {
        item->group()->id = fresh;
      }
    }
    // Must come before the move below, after which the item's content can no longer be relied on.
    seen.insert(item->id());
    items.append(std::move(*item));
  }
  QList<Keyword> keywords;
  for (const auto& k : message.keywords()) keywords.append(keyword(k));
  QList<QVAutomation> automations;
  for (const auto& automation : message.automations()) automations.append(normalizedAutomation(automation));
  return SessionConfiguration(uuidOrNewRandom(message.id()), text(message.name()), std::move(items),
                              std::move(keywords), std::move(automations));
}

}  // namespace quorvel
