#pragma once

#include <QColor>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

namespace quorvel {

// A flash that needs no compositing: a frame in the flash's colour along the window's edges
// and, when the flash has text, a band at the top centre carrying it on one line. Only those
// pixels are drawn (the rest of the window is left as it is, readable), and only they take
// clicks. A child of the window, kept above its other children and its size; hidden until
// shown, it never takes the keyboard focus. Main thread only.
class FlashFrameView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFrameWidth = 8;
  static constexpr int kBandPadding = 6;
  // The band stays a band: larger text is drawn at this size.
  static constexpr double kLargestFontSize = 18;

  explicit FlashFrameView(QWidget* window);

  // What it shows from now on; `fontSize` of 0 or less is the default size.
  void present(const QColor& colour, const QString& text, double fontSize);
  const QColor& colour() const { return colour_; }
  // Where the text band is, in the window's coordinates; empty without text.
  QRect bandRect() const { return band_; }
  // Everything it draws on: the frame and the band.
  QRegion drawnRegion() const;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layOut();
  QFont bandFont() const;

  QPointer<QWidget> window_;
  QColor colour_ = Qt::white;
  QString text_;
  double fontSize_ = 0;
  QRect band_;
  QString shownText_;
};

}  // namespace quorvel
