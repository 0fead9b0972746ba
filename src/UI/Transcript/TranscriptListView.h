#pragma once

#include <QListView>

namespace quorvel {

// The transcript's list view. Row positions are laid out on a later turn after the model
// changes or a row's height changes (heights are learnt while laying out, so a new layout
// must never start inside one); code that asks for positions in between lays out the
// scheduled rows first.
class TranscriptListView : public QListView {
  Q_OBJECT

 public:
  using QListView::QListView;

  // Lays out the rows whose layout is still scheduled; nothing when none is.
  void layoutScheduledRows() { executeDelayedItemsLayout(); }
  // Lays out all rows again on a later turn.
  void scheduleRowLayout() { scheduleDelayedItemsLayout(); }
};

}  // namespace quorvel
