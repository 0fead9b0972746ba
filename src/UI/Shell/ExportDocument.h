#pragma once

#include "Data/AttributedText.h"
#include "Data/ExportFormat.h"
#include "DocumentSchema/DocumentTypes.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

class DataController;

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

 private:
  ExportFormat format_;
  std::optional<QUuid> selectedItem_;
  std::optional<QByteArray> jsonData_;
  std::optional<AttributedText> richText_;
  std::optional<QVConfiguration> configuration_;
  QString defaultFileName_ = QStringLiteral("Document");
};

}  // namespace quorvel
