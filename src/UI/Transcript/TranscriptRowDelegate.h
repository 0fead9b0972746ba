#pragma once

#include "UI/Transcript/TranscriptRowMetrics.h"
#include "UI/Transcript/TranscriptRowViewModel.h"

#include <QCache>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <optional>

namespace quorvel {

class TranscriptWindowState;

// Where the parts of one transcript row go: the icon on the left; beside it a header of
// name, typed mark, time label, translation toggle and (at the trailing edge) the automation
// mark; under the header the entry's text.
struct TranscriptRowLayout {
  TranscriptRowMetrics metrics;
  QRectF icon;
  QRectF name;
  QString elidedName;
  std::optional<QRectF> typedMark;
  std::optional<QRectF> time;
  std::optional<QRectF> translateButton;
  std::optional<QRectF> automationMark;
  QRectF text;
  double height = 0;
};

// Where a point falls in a row's text.
struct TranscriptTextHit {
  bool onText = false;  // within the text's rectangle
  int cursor = 0;       // the position between characters nearest to the point
  int character = 0;    // the character under the point; the text's length past its end
};

struct TranscriptRowFonts {
  QFont name;
  QFont small;
  QFont text;
};

// Draws transcript rows from their view models. Heights are cached per row and revision.
class TranscriptRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr double kPadding = 8;
  static constexpr double kSpacing = 6;
  static constexpr double kRowGap = 6;
  static constexpr const char* kShowTimestampsKey = "showTimestamps";

  explicit TranscriptRowDelegate(TranscriptWindowState* window, QObject* parent = nullptr);

  bool showTimestamps() const { return showTimestamps_; }
  // The selected text of one row (drawn in the highlight colours; inactive ones without focus).
  void setTextSelection(const QUuid& rowID, int start, int length, bool active);
  void clearTextSelection() { selection_ = {}; }
  // Where `point` (in the coordinates of `rowRect`'s view) falls in the text of the row at `index`.
  TranscriptTextHit textHit(const QModelIndex& index, const QRect& rowRect, const QPointF& point) const;
  // Where the row at `index`, drawn in `rowRect`, puts its parts (relative to `rowRect`).
  TranscriptRowLayout layoutAt(const QModelIndex& index, const QRect& rowRect) const;
  void setShowTimestamps(bool show);
  // Forgets what is kept for a row that left the list.
  void forget(const QUuid& rowID) {
    heights_.remove(rowID);
    layouts_.remove(rowID);
  }
  // Forgets cached heights and layouts (the font or the width changed).
  void invalidate() {
    heights_.clear();
    layouts_.clear();
  }

  static TranscriptRowFonts fonts(const TranscriptRowMetrics& metrics, const std::optional<QString>& fontName,
                                  bool italicText);
  // The layout of a row `width` wide; `textLayout` receives the laid-out text when given.
  static TranscriptRowLayout layout(const TranscriptRowViewModel& row, double width, double fontSize,
                                    const std::optional<QString>& fontName, bool showTimestamps,
                                    QTextLayout* textLayout = nullptr);
  // The same, with the text already laid out `textHeight` tall (only the header is measured).
  static TranscriptRowLayout layout(const TranscriptRowViewModel& row, double width, double fontSize,
                                    const std::optional<QString>& fontName, bool showTimestamps, double textHeight);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  static TranscriptRowLayout layoutRow(const TranscriptRowViewModel& row, double width, double fontSize,
                                       const std::optional<QString>& fontName, bool showTimestamps,
                                       QTextLayout* textLayout, std::optional<double> knownTextHeight);
  TranscriptRowLayout layoutFor(const TranscriptRowViewModel& row, const QRect& rect, QTextLayout* text = nullptr) const;

  // A row laid out for one width, revision and font, with its shaped text.
  struct CachedLayout {
    int width = 0;
    quint64 revision = 0;
    double fontSize = 0;
    std::optional<QString> fontName;
    bool showTimestamps = true;
    FormattedText formattedText;
    bool italic = false;
    TranscriptRowLayout layout;
    QTextLayout text;
  };
  // The row's layout, made now when the cached one is stale. Valid until the next call.
  const CachedLayout& cachedLayout(const TranscriptRowViewModel& row, quint64 revision, int width) const;

  QPointer<TranscriptWindowState> window_;
  bool showTimestamps_ = true;
  struct Selection {
    QUuid rowID;
    int start = 0;
    int length = 0;
    bool active = true;
  } selection_;
  struct CachedHeight {
    int width = 0;
    quint64 revision = 0;
    int height = 0;
  };
  mutable QHash<QUuid, CachedHeight> heights_;
  // Shaping text is the expensive part of measuring and painting a row; the rows painted
  // and measured lately keep theirs.
  static constexpr int kCachedLayouts = 256;
  mutable QCache<QUuid, CachedLayout> layouts_{kCachedLayouts};
};

}  // namespace quorvel
