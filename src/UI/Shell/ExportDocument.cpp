/*
 * Captures what an export needs when the object is created and turns it into file bytes when
 * contents() is called. The constructor fills only the members its format uses, and contents()
 * reports a member left empty as an error. The log is the exception: its text is collected on each
 * call to contents(). The static functions give the extension, dialog filter and label for a
 * format, and must be extended together with both switches when a format is added.
 */
#include "UI/Shell/ExportDocument.h"

#include "Data/DataController.h"
#include "Data/SafeName.h"
#include "Data/RtfWriter.h"
#include "Diagnostics/LogExport.h"
#include "DocumentSchema/MessageCodec.h"
#include "Model/ConfigurationConversion.h"

namespace quorvel {

// A missing controller is no error here: transcript members stay empty and contents() reports them
// later.
ExportDocument::ExportDocument(ExportFormat format, std::optional<QUuid> selectedItem,
                               const DataController* dataController)
    : format_(format), selectedItem_(std::move(selectedItem)) {
  switch (format_) {
    case ExportFormat::json:
    case ExportFormat::plainText:
    case ExportFormat::richText: {
      defaultFileName_ = QStringLiteral("Transcript Item");
      if (dataController) {
        const auto queries = dataController->queries();
        // The placeholder name stays when the query finds none for the selected item.
        if (auto name = queries.transcriptFileName(selectedItem_)) defaultFileName_ = std::move(*name);
        jsonData_ = queries.jsonTranscript(selectedItem_);
        richText_ = queries.richTextTranscript(selectedItem_);
      }
      break;
    }
    case ExportFormat::sessionConfiguration: {
      // Without a controller a default-constructed configuration is converted, so configuration_
      // is set either way. The selected item plays no part in this format.
      SessionConfiguration configuration;
      if (dataController) configuration = dataController->configuration();
      configuration_ = makeConfigurationMessage(configuration);
      defaultFileName_ = dataController ? safeName(configuration.name()) : QStringLiteral("Session Configuration");
      break;
    }
    // The chop takes four characters without checking them, so it relies on the log's name ending
    // in ".log": "app.log" becomes "app".
    case ExportFormat::log:
      // The name without its extension: the save panel adds the format's own.
      defaultFileName_ = Diagnostics::logFileName().chopped(QStringLiteral(".log").size());
      break;
  }
}

// An own error gets a fixed sentence and its detail is ignored; detail is used only when error is
// empty or has a value not listed here.
QString ExportFailure::description() const {
  if (!error) return detail;
  switch (*error) {
    case ExportDocumentError::noData: return QStringLiteral("There is no configuration to export.");
    case ExportDocumentError::noItemSelected: return QStringLiteral("No channel or group is selected.");
    case ExportDocumentError::noDataForTranscript:
      return QStringLiteral("There is no transcript to export for this channel or group.");
    case ExportDocumentError::unknownExportType: return QStringLiteral("This kind of file cannot be exported.");
  }
  return detail;
}

// Changes nothing in the object, so it can be called again after a failure. Each format either
// returns its bytes or says why it has none.
tl::expected<QByteArray, ExportFailure> ExportDocument::contents() const {
  // Own errors carry the code and no detail, since description() supplies the words. Failures
  // passed on from elsewhere do the reverse: no code, only the text.
  const auto fail = [](ExportDocumentError error) { return tl::unexpected(ExportFailure{error, {}}); };
  switch (format_) {
    case ExportFormat::log: {
      auto text = Diagnostics::collectLogs(LogInterval::allTime);
      if (!text) return tl::unexpected(ExportFailure{std::nullopt, text.error().description()});
      return text->toUtf8();
    }
    // An empty but present text still gives a file here, while plainText below refuses it.
    case ExportFormat::richText:
      if (!richText_) return fail(ExportDocumentError::noDataForTranscript);
      return writeRtf(*richText_);
    case ExportFormat::json:
      if (!jsonData_) return fail(ExportDocumentError::noDataForTranscript);
      return *jsonData_;
    case ExportFormat::sessionConfiguration: {
      if (!configuration_) return fail(ExportDocumentError::noData);
      auto json = MessageCodec::encodeJson(*configuration_);
      if (!json) return tl::unexpected(ExportFailure{std::nullopt, json.error().description()});
      return QByteArray::fromStdString(*json);
    }
    // Derived from the same captured rich text, so it needs no member of its own. A transcript
    // without characters counts as no transcript, which avoids an empty file.
    case ExportFormat::plainText: {
      if (!richText_) return fail(ExportDocumentError::noDataForTranscript);
      const QString text = richText_->plainText();
      if (text.isEmpty()) return fail(ExportDocumentError::noDataForTranscript);
      return text.toUtf8();
    }
  }
  return fail(ExportDocumentError::unknownExportType);
}

// Returned without the dot; the save dialog adds it when it builds the proposed name.
QString ExportDocument::fileExtension(ExportFormat format) {
  switch (format) {
    case ExportFormat::log: return QStringLiteral("log");
    case ExportFormat::json: return QStringLiteral("json");
    case ExportFormat::plainText: return QStringLiteral("txt");
    case ExportFormat::richText: return QStringLiteral("rtf");
    case ExportFormat::sessionConfiguration: return QStringLiteral("qvconfig");
  }
  return {};
}

// The pattern has to name the same extension as fileExtension(), which the dialog uses as its
// default suffix.
QString ExportDocument::fileFilter(ExportFormat format) {
  switch (format) {
    case ExportFormat::log: return QStringLiteral("Log (*.log)");
    case ExportFormat::json: return QStringLiteral("JSON (*.json)");
    case ExportFormat::plainText: return QStringLiteral("Plain Text (*.txt)");
    case ExportFormat::richText: return QStringLiteral("Rich Text (*.rtf)");
    case ExportFormat::sessionConfiguration: return QStringLiteral("Quorvel Configuration (*.qvconfig)");
  }
  return {};
}

// Sent as the format value of the export event, so changing a label splits that format's counts.
QString ExportDocument::formatLabel(ExportFormat format) {
  switch (format) {
    case ExportFormat::log: return QStringLiteral("Log (.log)");
    case ExportFormat::json: return QStringLiteral("JSON (.json)");
    case ExportFormat::plainText: return QStringLiteral("Plain Text (.txt)");
    case ExportFormat::richText: return QStringLiteral("Rich Text (.rtf)");
    case ExportFormat::sessionConfiguration: return QStringLiteral("Configuration");
  }
  return {};
}

}  // namespace quorvel
