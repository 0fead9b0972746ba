#pragma once

#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QStringList>
#include <QUuid>

#include <utility>

namespace quorvel::test {

// A value kept by the test, as a parent editor would keep it, with the number of writes.
template <typename T>
struct Stored {
  explicit Stored(T initial) : value(std::move(initial)) {}
  Binding<T> binding() {
    return Binding<T>([this] { return value; },
                      [this](const T& v) {
                        value = v;
                        ++writes;
                      });
  }
  T value;
  int writes = 0;
};

struct Item {
  QUuid id;
  QString name;
  bool group = false;
};

inline SessionConfiguration configurationWith(const QList<Item>& items) {
  QList<CommunicationItem> list;
  for (const auto& item : items) {
    if (item.group) {
      CommunicationGroup group(item.id);
      group.name = item.name;
      list.append(group);
    } else {
      CommunicationChannel channel(item.id);
      channel.name = item.name;
      list.append(channel);
    }
  }
  return SessionConfiguration(QUuid::createUuid(), QStringLiteral("Test"), list, {}, {});
}

// The entries of a picker as a person sees them; separators as "---".
inline QStringList entries(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) {
    const bool separator = combo->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    texts << (separator ? QStringLiteral("---") : combo->itemText(i));
  }
  return texts;
}

inline bool isItalic(const QComboBox* combo, int index) {
  return combo->itemData(index, Qt::FontRole).value<QFont>().italic();
}

// Chooses the entry with `text` as a person would (the picker reports it as activated).
inline bool choose(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index < 0) return false;
  combo->setCurrentIndex(index);
  emit combo->activated(index);
  return true;
}

}  // namespace quorvel::test
