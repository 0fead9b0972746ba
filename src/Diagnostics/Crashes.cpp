/*
 * Turns one event and its call site into a log entry, then into a crash-reporter breadcrumb and,
 * for errors and exceptions, a notification. Both report() overloads end in the one taking a
 * CallSite, which logs before it looks for a reporter, so the entry is written whether or not one
 * is installed. The event's variant type chooses the log level and whether a notification follows.
 */
#include "Diagnostics/Crashes.h"

#include "CommonHelpers/Overloaded.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"
#include "Diagnostics/DiagnosticsClients.h"

namespace quorvel::Crashes {

namespace {

const std::shared_ptr<spdlog::logger>& diagnosticsLogger() {
  static const std::shared_ptr<spdlog::logger> logger = Logging::logger("Diagnostics");
  return logger;
}

// Cuts at the first parenthesis, then drops everything up to the last space, then the namespace:
// "void quorvel::DataController::save(int)" becomes "void quorvel::DataController::save",
// "quorvel::DataController::save" and finally "DataController::save()".
QString shortFunctionName(std::string_view pretty) {
  // clang names an anonymous namespace "(anonymous namespace)", gcc "{anonymous}": one spelling,
  // without the parenthesis that would pass for the parameter list.
  std::string spelled(pretty);
  constexpr std::string_view clangAnonymous = "(anonymous namespace)";
  for (auto at = spelled.find(clangAnonymous); at != std::string::npos; at = spelled.find(clangAnonymous, at)) {
    spelled.replace(at, clangAnonymous.size(), "{anonymous}");
  }
  std::string_view name = std::string_view(spelled).substr(0, spelled.find('('));
  if (const auto space = name.rfind(' '); space != std::string_view::npos) name.remove_prefix(space + 1);
  constexpr std::string_view ns = "quorvel::";
  if (name.substr(0, ns.size()) == ns) name.remove_prefix(ns.size());
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral("()");
}

// Messages go out at info, errors and exceptions at error, bare function marks at debug. Each
// alternative has its own handler and there is no catch-all, so a new Event type has to be added
// here and in breadcrumb() before the code compiles.
void writeLogEntry(const Event& event, const CallSite& site) {
  const auto& log = diagnosticsLogger();
  // Arguments are converted only when the level is on; spdlog formats only then too.
  std::visit(Overloaded{
                 [&](const Message& e) {
                   if (!log->should_log(spdlog::level::info)) return;
                   log->info("{}\n{}:{} {}", e.description.toStdString(), privateValue(site.file),
                             privateValue(site.function), privateValue(site.line));
                 },
                 [&](const Error& e) {
                   if (!log->should_log(spdlog::level::err)) return;
                   log->error("{}\n\n{}.\n{}:{} {}", e.description.toStdString(), e.error.text().toStdString(),
                              privateValue(site.file), privateValue(site.function), privateValue(site.line));
                 },
                 [&](const Exception& e) {
                   if (!log->should_log(spdlog::level::err)) return;
                   log->error("{}\n\n{}.\n{}:{} {}", e.description.toStdString(),
                              e.exception.text().toStdString(), privateValue(site.file),
                              privateValue(site.function), privateValue(site.line));
                 },
                 [&](const Function&) {
                   if (!log->should_log(spdlog::level::debug)) return;
                   log->debug("{}:{} {}", privateValue(site.file), privateValue(site.function),
                              privateValue(site.line));
                 },
             },
             event);
}

}  // namespace

CallSite CallSite::from(const std::source_location& location) {
  const QString path = QString::fromUtf8(location.file_name());
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // A path with fewer than two parts stays whole, so "main.cpp" gives "main.cpp".
  const QString file = parts.size() >= 2 ? parts[parts.size() - 2] + QLatin1Char('/') + parts.last() : path;
  return CallSite{file, shortFunctionName(location.function_name()), static_cast<long>(location.line())};
}

QString breadcrumb(const Event& event, const CallSite& site) {
  QString text = site.file + QStringLiteral("--") + site.function + QLatin1Char(':') + QString::number(site.line);
  std::visit(Overloaded{
                 [&](const Message& e) { text += QLatin1Char(' ') + e.description; },
                 [&](const Error& e) { text += QLatin1Char(' ') + e.description; },
                 [&](const Exception& e) { text += QLatin1Char(' ') + e.description; },
                 [](const Function&) {},
             },
             event);
  return text;
}

// The default location is evaluated where report() is called, so a wrapper must pass its own
// caller's location or its own line will be reported.
void report(const Event& event, bool logOnly, std::source_location location) {
  report(event, CallSite::from(location), logOnly);
}

void report(const Event& event, const CallSite& site, bool logOnly) {
  writeLogEntry(event, site);
  if (logOnly) return;
  // The local shared pointer keeps this reporter alive through the calls below, even if another
  // thread installs a different one meanwhile.
  const auto reporter = DiagnosticsClients::crashReporter();
  const QString crumb = breadcrumb(event, site);
  if (!reporter) return;
  // The breadcrumb goes first, so the reporter already has it when the error or exception arrives.
  reporter->leaveBreadcrumb(crumb);
  if (const auto* e = std::get_if<Error>(&event)) reporter->notifyError(e->error);
  if (const auto* e = std::get_if<Exception>(&event)) reporter->notifyException(e->exception);
}

}  // namespace quorvel::Crashes
