/*
 * Runs one export at a time, from the view model's request to the finished file.
 * showExportChanged() takes the document from the model and passes it to choose_, which calls back
 * with a path or with none. A path leads to finish(), which calls write(), tracks the event, shows
 * any failure and emits exportFinished. presenting_ is set from the request until the callback,
 * and the document is shared with the callback so that it outlives changes in the model.
 */
#include "UI/Shell/ExportPresenter.h"

#include "Diagnostics/Analytics.h"
#include "UI/Shell/MainWindowViewModel.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvel {
namespace {

// Returns as soon as the dialog is open; done runs later, from the dialog's finished signal, with
// no path on cancel. The dialog deletes itself when closed.
void chooseWithDialog(QWidget* window, const ExportDocument& document,
                      std::function<void(const std::optional<QString>&)> done) {
  const QString extension = ExportDocument::fileExtension(document.format());
  // Qt returns an empty string when it can't determine the folder, so the home folder stands in.
  QString directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (directory.isEmpty()) directory = QDir::homePath();
  auto* dialog = new QFileDialog(window, QStringLiteral("Export"), directory, ExportDocument::fileFilter(document.format()));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // Completes a name typed without an extension: "notes" becomes "notes.json" for a JSON export.
  dialog->setDefaultSuffix(extension);
  dialog->selectFile(document.defaultFileName() + QLatin1Char('.') + extension);
  dialog->setWindowModality(Qt::WindowModal);
  // Replacing an existing file is confirmed by the dialog (its default).
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) done(files.first());
    else done(std::nullopt);
  });
  dialog->open();
}

}  // namespace

ExportPresenter::ExportPresenter(QWidget* window, MainWindowViewModel* viewModel, std::shared_ptr<spdlog::logger> log,
                                 QObject* parent)
    : QObject(parent), window_(window), viewModel_(viewModel), log_(std::move(log)), errorAlert_(window) {
  choose_ = chooseWithDialog;
  analytics_ = [](const QString& event, const QVariantMap& properties) { Analytics::track(event, properties); };
  connect(viewModel, &MainWindowViewModel::showExportChanged, this, &ExportPresenter::showExportChanged);
}

void ExportPresenter::showExportChanged() {
  // The signal also comes when the flag is lowered, as the callback below does, so the flag's
  // value is checked. The model must hold a document by the time it raises the flag, because it is
  // dereferenced below.
  if (!viewModel_ || !viewModel_->showExport() || presenting_) return;
  presenting_ = true;
  // The document shown is the one written, whatever later commands put in the model.
  auto document = viewModel_->exportDocument();
  QPointer<ExportPresenter> self(this);
  choose_(window_, *document, [self, document](const std::optional<QString>& path) {
    // The dialog can outlive the presenter. The state is reset before writing and also on cancel,
    // so that the next request is accepted.
    if (!self) return;
    self->presenting_ = false;
    if (self->viewModel_) self->viewModel_->setShowExport(false);
    if (path) self->finish(document, path);
  });
}

// The contents are made before the file is opened, so missing data leaves the destination
// untouched. Permissions are narrowed before the first byte is written.
tl::expected<void, ExportFailure> ExportPresenter::write(const ExportDocument& document, const QString& path) {
  auto contents = document.contents();
  if (!contents) return tl::unexpected(contents.error());
  // Written beside the destination and renamed over it only when complete.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return tl::unexpected(ExportFailure{std::nullopt, QStringLiteral("The file could not be written: %1").arg(file.errorString())});
  }
  // A configuration carries sharing passwords and a transcript what was said: only the owner reads either.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // A short write counts as a failure too: 4 bytes taken out of 10 must not be committed. The
  // reason is read before cancelWriting(), while it still describes this failure.
  if (file.write(*contents) != contents->size() || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return tl::unexpected(ExportFailure{std::nullopt, QStringLiteral("The file could not be written: %1").arg(reason)});
  }
  return {};
}

// The path must hold a value; the caller checks it. The event is tracked for failed exports as
// well, but not for cancelled ones.
void ExportPresenter::finish(const std::shared_ptr<const ExportDocument>& document, const std::optional<QString>& path) {
  auto written = write(*document, *path);
  analytics_(QStringLiteral("export_document"),
             {{QStringLiteral("format"), ExportDocument::formatLabel(document->format())}});
  if (!written) {
    log_->error("Failed export. {}", written.error().description().toStdString());
    errorAlert_.setError(AlertError{QStringLiteral("Export Failed"), written.error().description()});
    emit exportFinished(false);
    return;
  }
  log_->debug("Successful export to {}", QUrl::fromLocalFile(*path).toString().toStdString());
  emit exportFinished(true);
}

}  // namespace quorvel

#include "moc_ExportPresenter.cpp"
