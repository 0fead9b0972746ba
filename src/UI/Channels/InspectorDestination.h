#pragma once

#include <QUuid>

#include <functional>
#include <variant>

namespace quorvel {

// The sub-screen the inspector shows over an item's settings: the editor of one of the item's
// keywords, or the icon picker.
struct InspectorDestination {
  struct KeywordDetails {
    QUuid keywordID;
    friend bool operator==(const KeywordDetails&, const KeywordDetails&) = default;
  };
  struct IconPicker {
    friend bool operator==(const IconPicker&, const IconPicker&) = default;
  };
  std::variant<KeywordDetails, IconPicker> value;

  static InspectorDestination keywordDetails(QUuid id) { return {KeywordDetails{id}}; }
  static InspectorDestination iconPicker() { return {IconPicker{}}; }
  friend bool operator==(const InspectorDestination&, const InspectorDestination&) = default;
};

using InspectorNavigate = std::function<void(const InspectorDestination&)>;

}  // namespace quorvel
