#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// What a transcript pane reads and writes of its window (the shell's window view model
// provides it). Setters notify only when the value changes. Main thread only.
class TranscriptWindowState : public QObject {
  Q_OBJECT

 public:
  static constexpr double kMinimumFontSize = 8;
  static constexpr double kMaximumFontSize = 64;
  static constexpr double kFontSizeStep = 2;
  static constexpr double kDefaultFontSize = 20;

  using QObject::QObject;
  ~TranscriptWindowState() override = default;

  // Whether this window heads the application's window order.
  virtual bool isFrontmost() const = 0;
  virtual std::optional<QUuid> selection() const = 0;
  virtual void setSelection(const std::optional<QUuid>& selection) = 0;
  virtual double fontSize() const = 0;
  virtual void setFontSize(double size) = 0;
  // The transcript font family; none: the system font.
  virtual std::optional<QString> fontName() const = 0;
  virtual bool keepCurrent() const = 0;
  virtual void setKeepCurrent(bool keepCurrent) = 0;
  virtual bool showInspector() const = 0;
  virtual void setShowInspector(bool show) = 0;

 signals:
  void isFrontmostChanged();
  void selectionChanged();
  void fontSizeChanged();
  void fontNameChanged();
  void keepCurrentChanged();
  void showInspectorChanged();
};

// The font-size steps: 2 up below 64, 2 down above 8, never clamped after the step.
struct FontSizeSteps {
  static bool canIncrease(double size) { return size < TranscriptWindowState::kMaximumFontSize; }
  static bool canDecrease(double size) { return size > TranscriptWindowState::kMinimumFontSize; }
  static double increased(double size) { return canIncrease(size) ? size + TranscriptWindowState::kFontSizeStep : size; }
  static double decreased(double size) { return canDecrease(size) ? size - TranscriptWindowState::kFontSizeStep : size; }
};

// A window state kept in this object alone (secondary windows, tests, benchmarks).
class LocalTranscriptWindowState : public TranscriptWindowState {
  Q_OBJECT

 public:
  using TranscriptWindowState::TranscriptWindowState;

  bool isFrontmost() const override { return frontmost_; }
  void setFrontmost(bool frontmost) { assign(frontmost_, frontmost, &TranscriptWindowState::isFrontmostChanged); }
  std::optional<QUuid> selection() const override { return selection_; }
  void setSelection(const std::optional<QUuid>& selection) override {
    assign(selection_, selection, &TranscriptWindowState::selectionChanged);
  }
  double fontSize() const override { return fontSize_; }
  void setFontSize(double size) override { assign(fontSize_, size, &TranscriptWindowState::fontSizeChanged); }
  std::optional<QString> fontName() const override { return fontName_; }
  void setFontName(const std::optional<QString>& name) { assign(fontName_, name, &TranscriptWindowState::fontNameChanged); }
  bool keepCurrent() const override { return keepCurrent_; }
  void setKeepCurrent(bool keep) override { assign(keepCurrent_, keep, &TranscriptWindowState::keepCurrentChanged); }
  bool showInspector() const override { return showInspector_; }
  void setShowInspector(bool show) override {
    assign(showInspector_, show, &TranscriptWindowState::showInspectorChanged);
  }

 private:
  template <class T>
  void assign(T& field, const T& value, void (TranscriptWindowState::*signal)()) {
    if (field == value) return;
    field = value;
    emit(this->*signal)();
  }

  bool frontmost_ = true;
  std::optional<QUuid> selection_;
  double fontSize_ = kDefaultFontSize;
  std::optional<QString> fontName_;
  bool keepCurrent_ = true;
  bool showInspector_ = false;
};

}  // namespace quorvel
