#pragma once

#include <QString>
#include <QUuid>

#include <variant>

namespace quorvel {

// Which channels an automation action or control command means.
struct ChannelTarget {
  struct Item {
    QUuid id;  // a channel, or a group for its members
  };
  struct Dynamic {
    QString text;  // an item's name, else its 1-based position
  };
  struct All {};
  struct Selected {};

  std::variant<Item, Dynamic, All, Selected> value;

  static ChannelTarget item(QUuid id) { return {Item{id}}; }
  static ChannelTarget dynamic(QString text) { return {Dynamic{std::move(text)}}; }
  static ChannelTarget all() { return {All{}}; }
  static ChannelTarget selected() { return {Selected{}}; }
};

}  // namespace quorvel
