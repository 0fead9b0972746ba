/*
 * Checks the default language model where the system offers none: it says it is unavailable and
 * why, and a session made from it still answers a request, with an error that carries the same
 * reason.
 */
#include "Platform/LanguageModel/LanguageModel.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel {
namespace {

TEST(UnavailableLanguageModelTest, SystemDefaultReportsUnavailableWithAReason) {
  const auto model = LanguageModel::systemDefault();
  const auto availability = model->availability();
  EXPECT_FALSE(availability.isAvailable);
  EXPECT_FALSE(model->isAvailable());
  EXPECT_TRUE(availability.unavailableReason.contains(QStringLiteral("no on-device language model")))
      << availability.unavailableReason.toStdString();
}

TEST(UnavailableLanguageModelTest, SessionFailsEveryRequestOnceWithTheSameReason) {
  const auto model = LanguageModel::systemDefault();
  auto session = model->makeSession(QStringLiteral("Restyle."));
  int calls = 0;
  std::optional<LanguageModelSession::Response> answer;
  session->respond(QStringLiteral("hello"), GenerationOptions{0.7, 32}, [&](LanguageModelSession::Response r) {
    ++calls;
    answer = std::move(r);
  });
  // Read straight after respond returns, so the callback must already have run, and just once.
  // Stopping here otherwise keeps the next line from dereferencing an empty answer.
  ASSERT_EQ(calls, 1);
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error().kind, LanguageModelError::Kind::unavailable);
  EXPECT_TRUE(answer->error().description().contains(model->availability().unavailableReason));
}

}  // namespace
}  // namespace quorvel
