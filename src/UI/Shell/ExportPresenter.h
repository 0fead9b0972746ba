#pragma once

#include "UI/Helpers/ErrorAlert.h"
#include "UI/Shell/ExportDocument.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class MainWindowViewModel;

// A window's file exporter: while the view model asks for an export it presents a save
// dialog for the document (which asks before replacing a file), writes the document to the
// chosen path as given, and shows a failure in the window's error alert. The file appears
// under the chosen name only when it was written whole. Main thread only.
class ExportPresenter : public QObject {
  Q_OBJECT

 public:
  // Asks for the destination and calls back once: a path, or none when the user cancelled.
  using ChooseFile = std::function<void(QWidget* window, const ExportDocument& document,
                                        std::function<void(const std::optional<QString>& path)> done)>;
  using AnalyticsSink = std::function<void(const QString& event, const QVariantMap& properties)>;

  ExportPresenter(QWidget* window, MainWindowViewModel* viewModel, std::shared_ptr<spdlog::logger> log,
                  QObject* parent = nullptr);

  void setChooseFile(ChooseFile choose) { choose_ = std::move(choose); }
  void setAnalytics(AnalyticsSink analytics) { analytics_ = std::move(analytics); }
  ErrorAlert& errorAlert() { return errorAlert_; }

  // Writes a document to a path: whole or not at all.
  static tl::expected<void, ExportFailure> write(const ExportDocument& document, const QString& path);

 signals:
  // An export ended, written or failed (not when cancelled).
  void exportFinished(bool succeeded);

 private:
  void showExportChanged();
  void finish(const std::shared_ptr<const ExportDocument>& document, const std::optional<QString>& path);

  QPointer<QWidget> window_;
  QPointer<MainWindowViewModel> viewModel_;
  std::shared_ptr<spdlog::logger> log_;
  ErrorAlert errorAlert_;
  ChooseFile choose_;
  AnalyticsSink analytics_;
  bool presenting_ = false;
};

}  // namespace quorvel
