#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

// Properties of a usage event: texts, integers and flags only.
using AnalyticValue = std::variant<std::int64_t, bool, std::string>;
using AnalyticProperties = std::map<std::string, AnalyticValue>;

// The model's two ways out to the diagnostics facade: a usage-analytics event, and a
// call-site breadcrumb for the crash reporter. Fire and forget; never fail.
void trackUsageEvent(std::string_view name, const AnalyticProperties& properties);
void leaveCallSiteBreadcrumb(std::string_view file, std::string_view function, int line);

}  // namespace quorvel
