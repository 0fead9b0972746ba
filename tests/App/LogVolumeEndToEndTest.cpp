// How much the built program writes to its log folder in a day with two channels: measured
// over a span of minutes and scaled to 24 hours, with the lines per level and the loudest
// lines. A measurement, not part of the suite (it takes minutes): run it by name with
//   test_app --gtest_also_run_disabled_tests --gtest_filter='LogVolume.*'
// The span is QUORVEL_LOG_VOLUME_SECONDS (180 unless given).
#include "AudioUtility/PulseFixture.h"
#include "Logging/LogRecord.h"
#include "Platform/Speech/RecordedSpeech.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// As users run it: the log keeps debug lines only when asked for.
QProcessEnvironment withoutDebugLines(QProcessEnvironment environment) {
  environment.remove(QStringLiteral("QUORVEL_LOG_DEBUG"));
  return environment;
}

std::chrono::seconds measuredSpan() {
  const int seconds = qEnvironmentVariableIntValue("QUORVEL_LOG_VOLUME_SECONDS");
  return std::chrono::seconds(seconds > 0 ? seconds : 180);
}

// The records every log file of `home` holds from `sinceMs` to `untilMs`: their bytes, lines per level,
// and lines per message shape (numbers and quoted names blanked).
struct WrittenLog {
  qint64 bytes = 0;
  std::map<int, qint64> linesByLevel;
  std::map<std::string, qint64> linesByShape;
};

WrittenLog volumeBetween(const TemporaryHome& home, qint64 sinceMs, qint64 untilMs) {
  static const QRegularExpression variable(QStringLiteral("'[^']*'|\"[^\"]*\"|[0-9a-f]{8}-[0-9a-f-]{27}|\\d+"));
  WrittenLog volume;
  QDirIterator files(home.path(QStringLiteral("data")), {QStringLiteral("*.jsonl")}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    while (!file.atEnd()) {
      const QByteArray line = file.readLine();
      const auto record = LogRecord::fromJsonLine(line.trimmed().toStdString());
      if (!record || record->timeMs < sinceMs || record->timeMs >= untilMs) continue;
      volume.bytes += line.size();
      ++volume.linesByLevel[record->level];
      const QString shape = QString::fromStdString(record->category + " " + record->message).replace(variable, "#");
      ++volume.linesByShape[std::to_string(record->level) + " " + shape.left(100).toStdString()];
    }
  }
  return volume;
}

void reportVolume(const char* scenario, const WrittenLog& volume, std::chrono::milliseconds measured) {
  const double perDay = 86400000.0 / double(measured.count());
  std::cout << scenario << ": " << volume.bytes << " bytes in " << measured.count() / 1000.0 << " s = "
            << volume.bytes * perDay / 1e6 << " MB a day\n";
  static const char* names[] = {"undefined", "debug", "info", "notice", "error", "fault"};
  for (const auto& [level, lines] : volume.linesByLevel) {
    std::cout << "  " << (level >= 0 && level <= 5 ? names[level] : "?") << ": " << lines << " lines ("
              << qint64(lines * perDay) << " a day)\n";
  }
  std::vector<std::pair<qint64, std::string>> loudest;
  for (const auto& [shape, lines] : volume.linesByShape) loudest.emplace_back(lines, shape);
  std::sort(loudest.rbegin(), loudest.rend());
  loudest.resize(std::min<std::size_t>(loudest.size(), 12));
  std::cout << "  loudest (level, lines, shape):\n";
  for (const auto& [lines, shape] : loudest) std::cout << "    " << lines << "  " << shape << "\n";
}

}  // namespace

// Two channels whose device is unplugged: they wait for it all along.
TEST(LogVolume, DISABLED_TwoChannelsWaitingForAnUnpluggedDevice) {
  TemporaryHome home;
  storeChannelsOnAnUnpluggedDevice(home, {QStringLiteral("Waiting 1"), QStringLiteral("Waiting 2")});
  RunningApp app(withoutDebugLines(home.environment()));
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return app.said("Channel 'Waiting 1' waits: ") && app.said("Channel 'Waiting 2' waits: "); },
                        60s))
      << app.output();
  const qint64 since = QDateTime::currentMSecsSinceEpoch();
  spinEventLoop(measuredSpan());
  const qint64 end = QDateTime::currentMSecsSinceEpoch();
  EXPECT_TRUE(app.terminate()) << app.output();
  reportVolume("Two channels waiting for an unplugged device", volumeBetween(home, since, end),
         std::chrono::milliseconds(end - since));
}

// Two channels on pipe sources of the test sound server, each fed "go forward ten meters"
// and a second of silence over and over at the pace of real time, through the helper.
TEST(LogVolume, DISABLED_TwoChannelsTranscribingRecordedSpeech) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource first(uniqueName(QStringLiteral("quorvel_volume_a_")), 1, 16000);
  PipeSource second(uniqueName(QStringLiteral("quorvel_volume_b_")), 1, 16000);
  ASSERT_TRUE(first.loaded() && second.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(first.name()) && deviceNamed(second.name()); }, 30s));
  TemporaryHome home;
  ASSERT_EQ(storeChannels(home, {&first, &second}, SpeechEngine::apple()).size(), 2u);
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  auto environment = withoutDebugLines(home.environment());
  environment.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echo);
  RunningApp app(environment);
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return helpersOf(app.pid()) == 2; }, 60s)) << app.output();

  const auto speech = [] {
    auto s = readSamples(goForwardRawPath());
    s.resize(s.size() + 16000, 0);
    return s;
  }();
  constexpr std::size_t kChunk = 1600;  // 0.1 s
  const qint64 since = QDateTime::currentMSecsSinceEpoch();
  const qint64 until = since + qint64(std::chrono::milliseconds(measuredSpan()).count());
  for (std::size_t at = 0; QDateTime::currentMSecsSinceEpoch() < until; at = (at + kChunk) % speech.size()) {
    const std::vector<std::int16_t> chunk(speech.begin() + at, speech.begin() + std::min(speech.size(), at + kChunk));
    first.write(chunk);
    second.write(chunk);
    spinEventLoop(100ms);
  }
  const qint64 end = QDateTime::currentMSecsSinceEpoch();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_FALSE(readEcho(echo).empty()) << "the channels heard nothing: not a transcribing session";
  std::cout << readEcho(echo).size() << " entries\n";
  reportVolume("Two channels transcribing recorded speech", volumeBetween(home, since, end),
         std::chrono::milliseconds(end - since));
}

// Debug lines reach the error output, like the file, only when asked for with QUORVEL_LOG_DEBUG.
TEST(LogOutput, TheErrorOutputCarriesDebugLinesOnlyWhenAsked) {
  static const QRegularExpression debugLine(QStringLiteral(R"(\d\d:\d\d:\d\d\.\d{3} debug \[)"));
  for (const bool asked : {false, true}) {
    TemporaryHome home;
    auto environment = withoutDebugLines(home.environment());
    if (asked) environment.insert(QStringLiteral("QUORVEL_LOG_DEBUG"), QStringLiteral("1"));
    RunningApp app(environment);
    ASSERT_TRUE(app.launched()) << app.output();
    ASSERT_TRUE(app.terminate()) << app.output();
    const QString output = QString::fromStdString(app.output());
    EXPECT_TRUE(output.contains(QStringLiteral(" info [App] App did finish launching"))) << output.toStdString();
    EXPECT_EQ(output.contains(debugLine), asked) << (asked ? "asked" : "not asked") << "\n" << output.toStdString();
  }
}
