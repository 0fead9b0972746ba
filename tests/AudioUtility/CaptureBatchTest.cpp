#include "Platform/Audio/CaptureBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace quorvel {
namespace {

struct BatchCase {
  const char* name;
  std::size_t target;
  std::vector<std::size_t> pieces;
  std::vector<std::size_t> handedOn;  // sizes handed on by add()
  std::size_t left;                   // still gathered afterwards
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class CaptureBatchTest : public ::testing::TestWithParam<BatchCase> {};

// Each piece is stamped with its own capture time; a batch carries the stamp of the piece
// it begins with.
TEST_P(CaptureBatchTest, HandsOnWholeBatchesInOrder) {
  const auto& c = GetParam();
  std::vector<std::byte> all, out;
  std::vector<std::size_t> sizes;
  std::vector<CaptureBatch::Clock::time_point> stamps, pieceStamps;
  std::vector<std::size_t> pieceStarts;
  CaptureBatch batch([&](std::span<const std::byte> bytes, CaptureBatch::Clock::time_point captured) {
    sizes.push_back(bytes.size());
    stamps.push_back(captured);
    out.insert(out.end(), bytes.begin(), bytes.end());
  });
  batch.setTarget(c.target);
  for (const auto size : c.pieces) {
    std::vector<std::byte> piece(size);
    for (auto& b : piece) b = static_cast<std::byte>(all.size() + (&b - piece.data()));
    pieceStarts.push_back(all.size());
    pieceStamps.push_back(CaptureBatch::Clock::time_point(std::chrono::seconds(1 + pieceStamps.size())));
    all.insert(all.end(), piece.begin(), piece.end());
    batch.add(piece, pieceStamps.back());
  }
  EXPECT_EQ(sizes, c.handedOn);
  EXPECT_EQ(batch.holdsData(), c.left > 0);
  batch.flush();
  EXPECT_EQ(out, all) << "every byte, in order, once";
  if (c.left > 0) {
    EXPECT_EQ(sizes.back(), c.left);
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto piece = std::find(pieceStarts.begin(), pieceStarts.end(), start);
    ASSERT_NE(piece, pieceStarts.end()) << "a batch begins where a piece begins";
    EXPECT_EQ(stamps[i], pieceStamps[static_cast<std::size_t>(piece - pieceStarts.begin())]) << "batch " << i;
    start += sizes[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureBatchTest,
    ::testing::Values(BatchCase{"small pieces gather", 8, {2, 2, 2, 2, 2}, {8}, 2},
                      BatchCase{"a big piece passes alone", 8, {12}, {12}, 0},
                      BatchCase{"a big piece after a part batch joins it", 8, {2, 12}, {14}, 0},
                      BatchCase{"uneven pieces", 8, {3, 3, 3, 3, 3, 3}, {9, 9}, 0},
                      BatchCase{"no target hands on every piece", 0, {1, 2, 3}, {1, 2, 3}, 0}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (auto& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace quorvel
