// Quota value types: optional keys, strict decoding, equality; and the
// ChatGPT name test.
#include "quota/quota_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/provider_names.h"

namespace tessellon {
namespace {

// Takes quota metrics and snapshots through JSON and back, then tries the predicates that
// recognise ChatGPT and Codex app names. Decoding is strict about required keys and value types
// but lenient about null optionals and unknown keys. Equality compares field by field, with the
// order of metrics counting.
TEST(QuotaMetric, OptionalFieldsAreLeftOutAndNullReadsAsAbsent) {
  QuotaMetric m{"Weekly", 80, std::nullopt, std::nullopt};
  json::Json j = m.toJson();
  EXPECT_EQ(j, json::Json::parse(R"({"label":"Weekly","leftPercent":80.0})"));
  EXPECT_EQ(QuotaMetric::fromJson(j), m);
  auto decoded =
      json::decodeText<QuotaMetric>(R"({"label":"5h","leftPercent":42,"resetTime":null})");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->leftPercent, 42.0);
  EXPECT_FALSE(decoded->resetTime.has_value());
  // A null does not survive a round trip: it is read as absent, and an absent field is written
  // without its key.
  EXPECT_FALSE(decoded->toJson().contains("resetTime"));
}

TEST(QuotaMetric, EveryFieldKeepsItsStoredKey) {
  QuotaMetric m{"5h", 42, "2026-12-17T20:00:00Z", 90};
  json::Json j = m.toJson();
  EXPECT_EQ(j, json::Json::parse(R"({"label":"5h","leftPercent":42.0,)"
                                 R"("resetTime":"2026-12-17T20:00:00Z","resetLeftPercent":90.0})"));
  EXPECT_EQ(QuotaMetric::fromJson(j), m);
}

TEST(QuotaSnapshot, OneBadMetricOrAMissingListFailsTheSnapshot) {
  // The first text has a number in quotes, which is not converted; the second lacks metrics and
  // the third lacks text.
  const char* cases[] = {
      R"({"provider":"codex","text":"x","metrics":[{"label":"5h","leftPercent":"50"}]})",
      R"({"provider":"codex","text":"x"})",
      R"({"provider":"codex","metrics":[]})",
  };
  for (const char* text : cases) EXPECT_FALSE(json::decodeText<QuotaSnapshot>(text)) << text;
  // Empty text and an empty list are valid values, unlike missing keys, and the unknown key "x" is
  // ignored.
  auto empty =
      json::decodeText<QuotaSnapshot>(R"({"provider":"codex","text":"","metrics":[],"x":1})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->metrics.empty());
}

TEST(QuotaSnapshot, EqualityIsOrderedAndNumeric) {
  QuotaMetric a{"5h", 10, std::nullopt, std::nullopt};
  QuotaMetric b{"Weekly", 20, std::nullopt, 0.0};
  // An absent resetLeftPercent differs from a stored 0.0, so the two must not be merged into one
  // default.
  EXPECT_NE(a, (QuotaMetric{"5h", 10, std::nullopt, 0.0}));
  EXPECT_NE((QuotaSnapshot{"codex", "t", {a, b}}), (QuotaSnapshot{"codex", "t", {b, a}}));
  QuotaMetric nan{"x", std::nan(""), std::nullopt, std::nullopt};
  // NaN is unequal to itself, so a metric holding it is too. JSON has no number for NaN, hence the
  // throw on encoding below.
  EXPECT_NE(nan, nan);
  EXPECT_THROW(nan.toJson(), json::EncodeError);
}

// The name may sit anywhere in the text, with one space allowed between the words; two spaces or a
// hyphen do not match.
TEST(ProviderNames, ChatGPTNamesInAnyCase) {
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {{"ChatGPT", true},   {"my CHATGPT app", true}, {"Chat GPT", true},
               {"Chat-GPT", false}, {"Chat  GPT", false},     {"Codex", false},
               {"", false},         {" chatgpt ", true}};
  for (const auto& c : cases) EXPECT_EQ(isChatGPTAppName(c.name), c.expected) << c.name;
}

// Either a name containing "codex" or a ChatGPT name counts, in any case. "Code" falls one letter
// short.
TEST(ProviderNames, CodexFamilyTakesInChatGPT) {
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {{"Codex", true},   {"OpenAI CODEX", true}, {"ChatGPT", true}, {"chat gpt", true},
               {"Claude", false}, {"Code", false},        {"", false}};
  for (const auto& c : cases) EXPECT_EQ(isCodexQuotaAppName(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace tessellon
