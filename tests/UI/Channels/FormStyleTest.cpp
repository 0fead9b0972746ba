#include "UI/Channels/FormStyle.h"

#include <QAccessible>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace quorvel {
namespace {

// What a screen reader is told names the field: the labels it is labelled by, as shown.
QStringList labelNames(QWidget* field) {
  QStringList names;
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
  if (!node) return names;
  for (const auto& [label, relation] : node->relations(QAccessible::Label)) {
    if (label) names.append(label->text(QAccessible::Name));
  }
  return names;
}

// A menu names itself by its value, so its label is what a screen reader says for it, whether
// the row shows the label or has no room for it; the label's text is never read as markup.
TEST(FormStyle, AMenuIsNamedByItsLabelShownOrHidden) {
  const QString text = QStringLiteral("<b>Channel</b>");
  const struct {
    const char* what;
    bool shown;
    std::function<void(QWidget* holder, QComboBox* field)> add;
  } cases[] = {
      {"a form row", true,
       [&](QWidget* holder, QComboBox* field) { FormStyle::addLabelledRow(new QFormLayout(holder), text, field); }},
      {"a row of its own", true,
       [&](QWidget* holder, QComboBox* field) {
         auto* row = new QHBoxLayout(holder);
         row->addWidget(FormStyle::labelFor(text, field));
         row->addWidget(field);
       }},
      {"a row without room for it", false,
       [&](QWidget* holder, QComboBox* field) {
         (new QHBoxLayout(holder))->addWidget(field);
         FormStyle::addHiddenLabel(holder, text, field);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget holder;
    auto* field = new QComboBox;
    field->addItem(QStringLiteral("Everything"));
    c.add(&holder, field);
    holder.show();

    EXPECT_EQ(labelNames(field), QStringList{text});
    const auto labels = holder.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->buddy(), field);
    EXPECT_EQ(labels.front()->textFormat(), Qt::PlainText);
    EXPECT_EQ(labels.front()->isVisible(), c.shown);
    EXPECT_TRUE(field->isVisible());
  }
}

}  // namespace
}  // namespace quorvel
