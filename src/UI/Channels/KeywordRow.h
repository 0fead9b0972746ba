#pragma once

#include "Model/Keyword.h"

#include "UI/Helpers/ElidedLabel.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QGraphicsBlurEffect;

namespace quorvel {

// One keyword in a keyword list: its text (blurred while sensitive), its replacement text,
// a swatch of its highlight colour while it highlights, and a chevron saying it opens. Texts
// longer than the row are cut with "…" so the swatch and chevron stay in sight; the row then
// says them whole in its tooltip (never a sensitive keyword's).
class KeywordRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kSensitiveBlurRadius = 4.0;
  static constexpr int kSwatchSize = 16;

  explicit KeywordRow(const Keyword& keyword, QWidget* parent = nullptr);

  void setKeyword(const Keyword& keyword);
  const Keyword& keyword() const { return keyword_; }

  ElidedLabel* textLabel() const { return text_; }
  ElidedLabel* replacementLabel() const { return replacement_; }
  QLabel* swatch() const { return swatch_; }
  // The blur laid over the text: 0 for a plain keyword, the sensitive radius otherwise
  // (once its animation has run).
  double textBlurRadius() const;
  // What the swatch is filled with: the highlight colour at full opacity.
  static QColor swatchColor(const Keyword& keyword);

 signals:
  // The row's tooltip changed (a text was cut or shown whole again).
  void toolTipChanged(const QString& toolTip);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply(bool animate);
  void updateToolTip();

  Keyword keyword_;
  ElidedLabel* text_;
  ElidedLabel* replacement_;
  QLabel* swatch_;
  QGraphicsBlurEffect* blur_;
};

}  // namespace quorvel
