/*
 * Checks how a transcript entry is turned into its protobuf record, and how source numbers and
 * timestamps are converted both ways. The export test builds entries and reads the fields of the
 * resulting record, while the table tests call the static converters directly. Received values may
 * be absent or out of range, and the tests require a usable result for them instead of an error.
 */
#include "Transcript/TranscriptEntry.h"
#include "Transcript/TranscriptEntryRecord.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorvel {
namespace {

const QUuid kChannel = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));

TEST(TranscriptEntryRecord, ExportCarriesDateChannelTextPartialAndSource) {
  TranscriptEntry typed(QUuid::createUuid(), TranscriptEntrySource::typed,
                        QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC), QStringLiteral("héllo"), kChannel);
  typed.setTranslatedText(QStringLiteral("hello"));
  const auto record = typed.exportRecord();
  EXPECT_EQ(record.date().seconds(), 1'700'000'000);
  // The 123 ms left over after the whole seconds are 123'000'000 ns.
  EXPECT_EQ(record.date().nanos(), 123'000'000);
  // The identifier is written in upper case and without the braces that QUuid prints by default.
  EXPECT_EQ(record.channel_id().string(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  // Text is stored as UTF-8, so é takes the two bytes c3 a9.
  EXPECT_EQ(record.text(), "h\xc3\xa9llo");
  EXPECT_FALSE(record.partial());
  EXPECT_EQ(record.source(), document::ENTRY_SOURCE_TYPED);
  // The translated text set above must not leak into the record as a field outside the schema.
  EXPECT_TRUE(record.GetReflection()->GetUnknownFields(record).empty());

  TranscriptEntry open(QUuid::createUuid(), TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(),
                       QStringLiteral("par"), kChannel);
  open.setInProgress(true);
  EXPECT_TRUE(open.exportRecord().partial());
  EXPECT_EQ(open.exportRecord().source(), document::ENTRY_SOURCE_AUDIO);
}

TEST(TranscriptEntryRecord, SourcesBothWays) {
  struct Case {
    TranscriptEntrySource source;
    int number;
  };
  for (const auto& c : {Case{TranscriptEntrySource::audio, 1}, Case{TranscriptEntrySource::typed, 2},
                        Case{TranscriptEntrySource::automation, 3}}) {
    EXPECT_EQ(TranscriptEntryRecord::toEntrySource(c.source), c.number);
    EXPECT_EQ(TranscriptEntryRecord::fromEntrySource(c.number), c.source);
  }
  // A number without a matching source, 0 included, falls back to audio instead of failing the
  // read.
  for (int other : {0, 4, -1, 99}) {
    EXPECT_EQ(TranscriptEntryRecord::fromEntrySource(other), TranscriptEntrySource::audio) << other;
  }
}

TEST(TranscriptEntryRecord, TimestampSplitsAndNormalises) {
  struct Case {
    std::int64_t msecs;
    std::int64_t seconds;
    std::int32_t nanos;
  };
  // Seconds are rounded down and not towards zero: -1'500 ms becomes -2 s plus 500'000'000 ns, and
  // -1 ms becomes -1 s plus 999'000'000 ns.
  const Case cases[] = {
      {0, 0, 0},
      {1'500, 1, 500'000'000},
      {-1'500, -2, 500'000'000},  // before 1970: nanoseconds stay positive
      {-1, -1, 999'000'000},
      {-2'000, -2, 0},
  };
  for (const auto& c : cases) {
    const auto ts = TranscriptEntryRecord::toTimestamp(QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC));
    EXPECT_EQ(ts.seconds(), c.seconds) << c.msecs;
    EXPECT_EQ(ts.nanos(), c.nanos) << c.msecs;
    EXPECT_EQ(TranscriptEntryRecord::fromTimestamp(&ts).toMSecsSinceEpoch(), c.msecs);
  }
}

TEST(TranscriptEntryRecord, ReceivedTimestampsAreReadSafely) {
  EXPECT_EQ(TranscriptEntryRecord::fromTimestamp(nullptr), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));

  google::protobuf::Timestamp halfway;
  halfway.set_seconds(10);
  halfway.set_nanos(1'500'000);  // 1.5 ms rounds away from zero
  // 10 s plus 1.5 ms is 10'001.5 ms, which is read as 10'002.
  EXPECT_EQ(TranscriptEntryRecord::fromTimestamp(&halfway).toMSecsSinceEpoch(), 10'002);

  google::protobuf::Timestamp hostile;
  // So many seconds overflow 64 bits once multiplied by 1000, and negative nanos lie outside the
  // valid range. The reader has to limit the value, and the date ends up in the year 9999.
  hostile.set_seconds(INT64_MAX);
  hostile.set_nanos(-5);
  const QDateTime read = TranscriptEntryRecord::fromTimestamp(&hostile);
  EXPECT_TRUE(read.isValid());
  EXPECT_EQ(read.date().year(), 9999);
}

}  // namespace
}  // namespace quorvel
