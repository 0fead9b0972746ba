#include "ApplicationAPI/APIJSON.h"
#include "ApplicationAPI/APIMeta.h"
#include "ApplicationAPI/APIStatusDocument.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace quorvel {
namespace {

using Clock = APIStatusDocument::Clock;
using std::chrono::milliseconds;

// The answer made the long way: the whole envelope built and encoded at once.
std::string longWay(APIRecord record, Clock::time_point now) {
  nlohmann::ordered_json envelope;
  envelope["data"] = std::move(record);
  envelope["meta"] = APIMeta{APIJSON::timestamp(now), std::nullopt, std::nullopt, std::nullopt};
  return *HTTPResponse::encodeJSON(envelope).body;
}

TEST(APIStatusDocument, AnswersByteForByteWhatTheWholeEnvelopeEncodesTo) {
  const Clock::time_point started = Clock::time_point(milliseconds(1'790'000'000'000));
  const APIStatus fields[] = {
      {"1.2.3", "Linux", "Main", 3, 8080, std::nullopt, std::nullopt, 0},
      // Slashes, quotes, control and non-ASCII characters are escaped as everywhere else.
      {"", "", "Stage/Left \"A\"\n\xc3\xa9\xe2\x80\x94", 0, 0, 9000, 7000, 0},
      // An uptime in the record given is left aside.
      {"", "", "", 0, 0, std::nullopt, std::nullopt, 99.5},
  };
  const milliseconds uptimes[] = {milliseconds(0),          milliseconds(1),
                                  milliseconds(1500),       milliseconds(86'400'123),
                                  milliseconds(3'000'000'000'007),
                                  milliseconds(-2'500)};  // before the start: the clock was set back
  for (const auto& record : fields) {
    const APIStatusDocument document(record, started);
    for (const auto uptime : uptimes) {
      SCOPED_TRACE(APIRecord(record).dump() + " after " + std::to_string(uptime.count()) + " ms");
      const auto now = started + uptime;
      const HTTPResponse response = document.response(now);
      EXPECT_EQ(response.status, 200);
      EXPECT_EQ(response.headers.first("Content-Type"), std::string(HTTPResponse::kJSONContentType));
      ASSERT_TRUE(response.body);
      APIStatus expected = record;
      expected.uptime = double(uptime.count()) / 1000.0;
      EXPECT_EQ(*response.body, longWay(APIRecord(expected), now));
      EXPECT_EQ(document.record(now), expected);
    }
  }
}

// Uptimes are whole milliseconds: over spans from a second to thirty thousand years, each is
// written exactly as the JSON encoder writes the number.
TEST(APIStatusDocument, UptimesAreWrittenAsTheEncoderWritesThem) {
  std::mt19937_64 random(19);
  for (const std::int64_t span : {1'000LL, 86'400'000LL, 1'000'000'000'000LL, 999'999'999'999'999LL}) {
    std::uniform_int_distribution<std::int64_t> milliseconds(0, span);
    for (int i = 0; i < 20'000; ++i) {
      const double seconds = double(milliseconds(random)) / 1000.0;
      const auto text = APIStatusDocument::uptimeText(seconds);
      ASSERT_TRUE(text) << seconds;
      ASSERT_EQ(*text, nlohmann::ordered_json(seconds).dump());
    }
  }
  // Where the encoder would write an exponent, the answer is made the long way.
  EXPECT_FALSE(APIStatusDocument::uptimeText(1e15));
  EXPECT_FALSE(APIStatusDocument::uptimeText(std::numeric_limits<double>::quiet_NaN()));
}

// A record holds no value the encoder refuses; text that is not UTF-8 is written with
// replacement characters, the same as the whole envelope encodes it.
TEST(APIStatusDocument, TextThatIsNotUtf8IsWrittenAsTheWholeEnvelopeEncodesIt) {
  APIStatus status;
  status.version = "\xff not UTF-8";
  const auto now = Clock::now();
  const APIStatusDocument document(status, now);
  const HTTPResponse response = document.response(now);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(*response.body, longWay(APIRecord(document.record(now)), now));
}

}  // namespace
}  // namespace quorvel
