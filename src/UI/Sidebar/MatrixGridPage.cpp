/*
 * Switches between two stacked pages, the grid with its toolbar and a text for the empty state.
 * Each page has its own add button, and both emit the same addRequested signal, so the owner
 * handles adding in one place.
 */
#include "UI/Sidebar/MatrixGridPage.h"

#include "UI/Sidebar/MatrixGridView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quorvel {

MatrixGridPage::MatrixGridPage(const QString& addTitle, QWidget* parent)
    : QWidget(parent), stack_(new QStackedWidget(this)), grid_(new MatrixGridView), corner_(new QVBoxLayout),
      emptyTitle_(new QLabel), emptyDescription_(new QLabel) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  auto* gridPage = new QWidget;
  auto* gridLayout = new QVBoxLayout(gridPage);
  auto* addButton = new QPushButton(addTitle);
  addButton->setObjectName(QStringLiteral("addButton"));
  auto* top = new QHBoxLayout;
  top->addLayout(corner_);
  top->addWidget(addButton);
  top->addStretch();
  gridLayout->addLayout(top);
  gridLayout->addWidget(grid_);
  // Added first, this page has index 0 and the empty page index 1; showGrid() and showEmpty() rely
  // on that order.
  stack_->addWidget(gridPage);

  auto* emptyPage = new QWidget;
  auto* emptyLayout = new QVBoxLayout(emptyPage);
  emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
  emptyDescription_->setObjectName(QStringLiteral("emptyDescription"));
  for (auto* label : {emptyTitle_, emptyDescription_}) {
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
  }
  QFont titleFont = emptyTitle_->font();
  titleFont.setBold(true);
  emptyTitle_->setFont(titleFont);
  auto* emptyAdd = new QPushButton(addTitle);
  emptyAdd->setObjectName(QStringLiteral("emptyAddButton"));
  emptyLayout->addStretch();
  emptyLayout->addWidget(emptyTitle_);
  emptyLayout->addWidget(emptyDescription_);
  emptyLayout->addStretch();
  emptyLayout->addWidget(emptyAdd, 0, Qt::AlignCenter);
  stack_->addWidget(emptyPage);

  connect(addButton, &QPushButton::clicked, this, &MatrixGridPage::addRequested);
  connect(emptyAdd, &QPushButton::clicked, this, &MatrixGridPage::addRequested);
}

// Puts the picker in the corner before the add button and takes it into the grid page, so it
// disappears with that page. Null is ignored, and a second picker would join the first, not
// replace it.
void MatrixGridPage::setTabPicker(QWidget* picker) {
  if (picker) corner_->addWidget(picker);
}

void MatrixGridPage::showGrid() { stack_->setCurrentIndex(0); }

void MatrixGridPage::showEmpty(const QString& title, const QString& description) {
  emptyTitle_->setText(title);
  emptyDescription_->setText(description);
  stack_->setCurrentIndex(1);
  // Drops the old content with its closures, so the hidden grid keeps nothing of the former
  // configuration.
  grid_->setContent({});
}

}  // namespace quorvel

#include "moc_MatrixGridPage.cpp"
