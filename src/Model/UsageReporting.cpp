#include "Model/UsageReporting.h"

#include "Diagnostics/Logging.h"

#include <fmt/format.h>

namespace quorvel {

// Until the diagnostics facade offers analytics and crash breadcrumbs, both go to the debug log.
void trackUsageEvent(std::string_view name, const AnalyticProperties& properties) {
  std::string text;
  for (const auto& [key, value] : properties) {
    if (!text.empty()) text += ", ";
    text += key + "=";
    std::visit(
        [&](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, bool>) {
            text += v ? "true" : "false";
          } else {
            text += fmt::format("{}", v);
          }
        },
        value);
  }
  Logging::logger("Analytics")->debug("{} {{{}}}", name, text);
}

void leaveCallSiteBreadcrumb(std::string_view file, std::string_view function, int line) {
  Logging::logger("Diagnostics")->debug("{}--{}:{}", file, function, line);
}

}  // namespace quorvel
