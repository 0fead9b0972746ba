/*
 * Reads the machine's model, processors, memory and system version, leaving a default or empty
 * value where the system gives none.
 */
#include "Diagnostics/SystemFacts.h"

#include <QFile>
#include <QStringDecoder>
#include <QSysInfo>

#include <unistd.h>

namespace quorvel {

SystemFacts SystemFacts::current() {
  SystemFacts facts;
  facts.model = modelIdentifier();
  // sysconf returns -1 on failure, which becomes 0.
  facts.processorCount = std::max(0L, ::sysconf(_SC_NPROCESSORS_ONLN));
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // For example, 4,194,304 pages of 4,096 bytes give 16,384 MiB.
  if (pages > 0 && pageSize > 0) facts.memoryMiB = static_cast<qint64>(pages) * pageSize / (1024 * 1024);
  facts.osVersion = QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") +
                    QSysInfo::kernelVersion() + QLatin1Char(')');
  return facts;
}

QString SystemFacts::modelIdentifier(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.read(4096);
  if (const auto zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
  while (bytes.endsWith('\n')) bytes.chop(1);
  // Stateless decoding counts a character cut off at the end as an error instead of waiting for
  // more bytes. The error flag is valid only after the conversion to QString below has run.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return QStringLiteral("Unknown");
  return text;
}

}  // namespace quorvel
