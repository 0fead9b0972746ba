#pragma once

#include <array>

namespace quorvel {

// What the user can export.
enum class ExportFormat { log, json, plainText, richText, sessionConfiguration };

inline constexpr std::array<ExportFormat, 5> kAllExportFormats = {
    ExportFormat::log, ExportFormat::json, ExportFormat::plainText, ExportFormat::richText,
    ExportFormat::sessionConfiguration};

}  // namespace quorvel
