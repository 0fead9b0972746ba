/*
 * Cleans an entry's message and category, then passes it to the attached sinks through spdlog's
 * dist_sink.
 */
#include "Logging/LogSanitizingSink.h"

#include "Logging/LogSafeText.h"

#include <string>

namespace quorvel {

namespace {

// Category names are ours, but short and safe all the same.
constexpr std::size_t kCategoryLimit = 200;

std::string_view view(spdlog::string_view_t text) { return {text.data(), text.size()}; }

}  // namespace

void LogSanitizingSink::sink_it_(const spdlog::details::log_msg& msg) {
  const std::string payload = logSafeText(view(msg.payload));
  const std::string category = logSafeText(view(msg.logger_name), kCategoryLimit);
  // The copy keeps time and level. Its two texts are only views, so payload and category must
  // outlive the call below.
  spdlog::details::log_msg safe(msg);
  safe.payload = spdlog::string_view_t(payload.data(), payload.size());
  safe.logger_name = spdlog::string_view_t(category.data(), category.size());
  dist_sink::sink_it_(safe);
}

}  // namespace quorvel
