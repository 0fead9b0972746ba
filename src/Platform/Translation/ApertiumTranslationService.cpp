/*
 * Translates a batch of texts by running one child process for all of them. translate hands copies
 * of its input to a worker, where translateNow resolves the languages to an installed mode, feeds
 * the encoded texts to the program's standard input, waits for it to end and decodes its output.
 * Results are matched to requests by position, and a batch yields either one response per request
 * or a single error.
 */
#include "Platform/Translation/ApertiumTranslationService.h"

#include "Logging/Logging.h"
#include "Platform/Translation/ApertiumBatchFormat.h"

#include <QLocale>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <spdlog/spdlog.h>

namespace quorvel {

namespace {

constexpr int kStartTimeoutMs = 10'000;
constexpr qsizetype kErrorDetailLimit = 200;

// The translator's own message is its first line; later lines may quote the batch's text,
// which must not reach the log.
QString errorDetail(const QByteArray& standardError) {
  QString text = QString::fromUtf8(standardError).trimmed().section(QLatin1Char('\n'), 0, 0);
  if (text.size() > kErrorDetailLimit) text = text.left(kErrorDetailLimit) + QStringLiteral("…");
  return text;
}

// A locale name that is no language code falls back to English: "C" has one letter where
// fromIdentifier wants two or three, so the result is "en".
TranslationLanguage systemLanguage() {
  return TranslationLanguage::fromIdentifier(QLocale::system().name())
      .value_or(TranslationLanguage{QStringLiteral("en"), std::nullopt, std::nullopt});
}

}  // namespace

ApertiumTranslationService::ApertiumTranslationService() : ApertiumTranslationService(Options{}) {}

// catalog_ is built from options_, not from the moved-from parameter, so options_ must stay
// declared before it.
ApertiumTranslationService::ApertiumTranslationService(Options options)
    : options_(std::move(options)), catalog_(options_.dataDirectory) {}

bool ApertiumTranslationService::supports(const TranslationLanguage& source, const TranslationLanguage& target) const {
  return catalog_.find(source, target).has_value();
}

QFuture<TranslationService::BatchResult> ApertiumTranslationService::translate(
    const TranslationConfiguration& configuration, std::vector<TranslationRequest> requests) {
  // Captures copies and not this, so a running batch does not depend on the service's lifetime.
  return QtConcurrent::run([options = options_, configuration, requests = std::move(requests)] {
    return translateNow(options, configuration, requests);
  });
}

TranslationService::BatchResult ApertiumTranslationService::translateNow(
    const Options& options, const TranslationConfiguration& configuration,
    const std::vector<TranslationRequest>& requests) {
  using Kind = TranslationError::Kind;
  static const auto log = Logging::logger("Translation");

  if (!configuration.source) return tl::unexpected(TranslationError{Kind::noSourceLanguage, {}});
  const TranslationLanguage target = configuration.target.value_or(systemLanguage());
  const auto pair = ApertiumModeCatalog(options.dataDirectory).find(*configuration.source, target);
  if (!pair) {
    return tl::unexpected(TranslationError{
        Kind::unsupportedLanguagePair,
        QStringLiteral("%1 to %2").arg(configuration.source->identifier(), target.identifier())});
  }
  // Checked after the languages, so an empty batch still reports a missing source or pair, but
  // starts no process.
  if (requests.empty()) return std::vector<TranslationResponse>{};

  std::vector<QString> texts;
  texts.reserve(requests.size());
  for (const auto& request : requests) texts.push_back(request.sourceText);

  QProcess process;
  process.setProgram(options.program);
  process.setArguments({QStringLiteral("-u"), QStringLiteral("-f"), ApertiumBatchFormat::formatName(),
                        QStringLiteral("-d"), options.dataDirectory, pair->modeName});
  log->debug("Running {} for {} texts", pair->modeName.toStdString(), requests.size());
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted(kStartTimeoutMs)) {
    return tl::unexpected(TranslationError{Kind::translatorNotStarted,
                                           QStringLiteral("%1: %2").arg(options.program, process.errorString())});
  }
  // write queues the bytes; with no event loop running here, waitForFinished sends them and
  // collects the output meanwhile. Closing the channel gives the program its end of input.
  process.write(ApertiumBatchFormat::encode(texts));
  process.closeWriteChannel();
  if (!process.waitForFinished(static_cast<int>(options.timeout.count()))) {
    process.kill();
    // Lets the killed child be reaped before process is destroyed.
    process.waitForFinished(kStartTimeoutMs);
    return tl::unexpected(TranslationError{Kind::timedOut, pair->modeName});
  }
  const QByteArray output = process.readAllStandardOutput();
  // The exit code means something only after a normal exit, so a crash is tested separately.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    QString detail = QStringLiteral("%1 exited with status %2").arg(pair->modeName).arg(process.exitCode());
    const QString standardError = errorDetail(process.readAllStandardError());
    if (!standardError.isEmpty()) detail += QStringLiteral(": ") + standardError;
    return tl::unexpected(TranslationError{Kind::translatorFailed, detail});
  }

  const auto translated = ApertiumBatchFormat::decode(output, requests.size());
  std::vector<TranslationResponse> responses;
  for (std::size_t index = 0; index < requests.size(); ++index) {
    // A gap is skipped here and shows as a size difference below: 5 requests with 2 gaps give 3
    // responses, which are dropped for the error "2 of 5 translations missing".
    if (!translated[index]) continue;
    responses.push_back({requests[index].clientIdentifier, requests[index].sourceText, *translated[index]});
  }
  if (responses.size() != requests.size()) {
    return tl::unexpected(TranslationError{
        Kind::unreadableOutput,
        QStringLiteral("%1 of %2 translations missing").arg(requests.size() - responses.size()).arg(requests.size())});
  }
  return responses;
}

}  // namespace quorvel
