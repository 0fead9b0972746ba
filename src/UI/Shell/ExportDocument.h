#pragma once

#include "Data/AttributedText.h"
#include "Data/ExportFormat.h"
#include "DocumentSchema/DocumentTypes.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <tl/expected.hpp>

#include <optional>

namespace quorvel {

class DataController;

// Why a document could not produce its file.
enum class ExportDocumentError { noData, noItemSelected, noDataForTranscript, unknownExportType };

// A failed write: one of the document's own errors, or the text of a failure it passed on
// (log collection, encoding, the file system).
struct ExportFailure {
  std::optional<ExportDocumentError> error;
  QString detail;

  QString description() const;
  friend bool operator==(const ExportFailure&, const ExportFailure&) = default;
};

// What a window's file exporter writes: the transcript data and configuration message as
// they were when the export command ran, and the proposed file name.
class ExportDocument {
 public:
  // Main thread (reads the data controller). Without a data controller the transcript
  // formats carry no data and are named "Transcript Item".
  ExportDocument(ExportFormat format, std::optional<QUuid> selectedItem, const DataController* dataController);

  ExportFormat format() const { return format_; }
  const std::optional<QUuid>& selectedItem() const { return selectedItem_; }
  const std::optional<QByteArray>& jsonData() const { return jsonData_; }
  const std::optional<AttributedText>& richText() const { return richText_; }
  const std::optional<QVConfiguration>& configuration() const { return configuration_; }
  const QString& defaultFileName() const { return defaultFileName_; }

  // The file's contents for the document's format. Missing data is reported here, not at
  // creation. The log is collected now; everything else was captured at creation.
  tl::expected<QByteArray, ExportFailure> contents() const;
  // The file name extension and the save dialog's filter for the format.
  static QString fileExtension(ExportFormat format);
  static QString fileFilter(ExportFormat format);
  // The name the analytics event gives the format ("JSON (.json)", ...).
  static QString formatLabel(ExportFormat format);

 private:
  ExportFormat format_;
  std::optional<QUuid> selectedItem_;
  std::optional<QByteArray> jsonData_;
  std::optional<AttributedText> richText_;
  std::optional<QVConfiguration> configuration_;
  QString defaultFileName_ = QStringLiteral("Document");
};

}  // namespace quorvel
