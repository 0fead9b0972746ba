#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quorvel {

// The built-in icon choices for channels and groups: symbol names and emoji, by category.
// Built once on first use and never changed.
struct StockIcons {
  struct SymbolCategory {
    QString name;
    QStringList symbols;
  };
  struct EmojiCategory {
    QString name;
    QStringList emojis;  // exact code point sequences
  };

  static const std::vector<SymbolCategory>& symbolCategories();
  static const std::vector<EmojiCategory>& emojiCategories();
};

}  // namespace quorvel
