#pragma once

#include <QString>

namespace quorvel {

// A locale identifier with its display name in the user's language, for pickers.
struct LocaleDescriptor {
  QString locale;
  QString description;

  explicit LocaleDescriptor(QString localeIdentifier);
  LocaleDescriptor(QString localeIdentifier, QString description);

  friend bool operator==(const LocaleDescriptor&, const LocaleDescriptor&) = default;
};

}  // namespace quorvel
