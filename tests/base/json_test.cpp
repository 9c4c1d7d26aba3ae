// Strict decoding helpers: required and optional keys, integral integers,
// enumerations by raw value, and encoding that refuses non-finite numbers.
#include "base/json.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tessellon::json {
namespace {

enum class Fruit { apple, pear };
// One table serves both directions: requiredEnum looks a raw value up in it, and enumRaw finds the
// text for an enumerator. A new enumerator needs an entry here, and the array size must grow with
// it.
constexpr std::array<std::pair<Fruit, std::string_view>, 2> kFruit{
    {{Fruit::apple, "apple"}, {Fruit::pear, "pear"}}};

// A sample type with one field for each kind of helper: a plain required value, an optional, an
// enumeration and a list. decodeText builds it through fromJson.
struct Record {
  int count = 0;
  std::optional<std::string> label;
  Fruit fruit = Fruit::apple;
  std::vector<double> weights;

  static Record fromJson(const Json& j) {
    Record r;
    r.count = required<int>(j, "count");
    r.label = optional<std::string>(j, "label");
    r.fruit = requiredEnum<Fruit>(j, "fruit", kFruit);
    r.weights = required<std::vector<double>>(j, "weights");
    return r;
  }
  Json toJson() const {
    Json j = Json::object();
    j["count"] = count;
    // An absent label leaves the key out instead of writing null, though decoding accepts both
    // forms as absent.
    putOptional(j, "label", label);
    j["fruit"] = std::string(enumRaw<Fruit>(fruit, kFruit));
    j["weights"] = encode(weights);
    return j;
  }
};

struct DecodeCase {
  const char* name;
  const char* text;
  bool ok;
};

class RecordDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RecordDecoding, FollowsTheStrictRules) {
  const auto& c = GetParam();
  // Filled in by a failed decode and printed with the case name, so that an unexpected refusal
  // tells its cause.
  std::string reason;
  auto r = decodeText<Record>(c.text, &reason);
  EXPECT_EQ(r.has_value(), c.ok) << c.name << ": " << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordDecoding,
    ::testing::Values(
        DecodeCase{"complete", R"({"count":2,"label":"x","fruit":"pear","weights":[0.5]})", true},
        DecodeCase{"optional absent", R"({"count":2,"fruit":"pear","weights":[]})", true},
        DecodeCase{"optional null", R"({"count":2,"label":null,"fruit":"pear","weights":[]})",
                   true},
        DecodeCase{"extra keys ignored", R"({"count":2,"fruit":"apple","weights":[],"zzz":1})",
                   true},
        DecodeCase{"integral real as integer", R"({"count":2.0,"fruit":"apple","weights":[]})",
                   true},
        DecodeCase{"fractional integer", R"({"count":2.5,"fruit":"apple","weights":[]})", false},
        DecodeCase{"missing required", R"({"fruit":"apple","weights":[]})", false},
        DecodeCase{"null required", R"({"count":null,"fruit":"apple","weights":[]})", false},
        DecodeCase{"unknown raw value", R"({"count":1,"fruit":"plum","weights":[]})", false},
        DecodeCase{"string for integer", R"({"count":"1","fruit":"apple","weights":[]})", false},
        DecodeCase{"bad element fails the list", R"({"count":1,"fruit":"apple","weights":[1,"x"]})",
                   false},
        DecodeCase{"wrong optional type", R"({"count":1,"label":3,"fruit":"apple","weights":[]})",
                   false},
        DecodeCase{"not an object", R"([1,2])", false},
        DecodeCase{"not JSON", R"({"count":)", false}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "not JSON"
      // becomes not_JSON. Two case names must not become equal by this, as the names have to be
      // unique.
      std::string n = info.param.name;
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(JsonEncoding, OmitsAbsentOptionalsAndRoundTrips) {
  Record r{3, std::nullopt, Fruit::pear, {1.5, 2.0}};
  Json j = r.toJson();
  EXPECT_FALSE(j.contains("label"));
  std::string text = dumpStrict(j);
  // The exact text also fixes that 2.0 keeps its fraction and is not shortened to 2.
  EXPECT_EQ(text, R"({"count":3,"fruit":"pear","weights":[1.5,2.0]})");
  auto back = decodeText<Record>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->weights, r.weights);
  EXPECT_EQ(back->fruit, Fruit::pear);
}

TEST(JsonEncoding, RefusesNonFiniteNumbers) {
  EXPECT_THROW(encodeReal(std::nan("")), EncodeError);
  EXPECT_THROW(encodeReal(INFINITY), EncodeError);
  // The infinity lies in an array inside an object, so checking the top-level value alone would
  // miss it.
  Json nested = {{"a", Json::array({1.0, Json(INFINITY)})}};
  EXPECT_THROW(dumpStrict(nested), EncodeError);
  EXPECT_THROW(encode(std::vector<double>{1.0, -INFINITY}), EncodeError);
}

TEST(JsonEncoding, RefusesTextThatIsNotUtf8AsAnEncodeError) {
  struct Case {
    std::string label;
    bool ok;
  };
  const Case cases[] = {
      {"Zürich ✓", true},      {"", true}, {"a\xff", false}, {"\xc3", false},  // truncated sequence
      {"\xed\xa0\x80", false},  // an encoded surrogate
      {"\xc0\xaf", false},      // overlong form
  };
  for (const auto& c : cases) {
    Record r{1, c.label, Fruit::apple, {}};
    if (c.ok) {
      // Accepted text has to come back unchanged. The empty label comes back as an empty string,
      // not as an absent one.
      EXPECT_EQ(decodeText<Record>(dumpStrict(r.toJson()))->label, c.label);
    } else {
      EXPECT_THROW(dumpStrict(r.toJson()), EncodeError) << c.label;
    }
  }
}

TEST(JsonDecoding, IntegerRangeIsChecked) {
  // 2 to the power 40 is 1099511627776, far above the 32-bit limit of 2147483647. It must be
  // refused and not cut to its low bits, while the 64-bit decode below takes it whole.
  EXPECT_THROW(decode<int32_t>(Json(int64_t{1} << 40)), DecodeError);
  EXPECT_EQ(decode<int64_t>(Json(int64_t{1} << 40)), int64_t{1} << 40);
  EXPECT_THROW(decode<bool>(Json(1)), DecodeError);
}

// 64-bit fields take the whole range of their type, as text would hold it,
// and nothing beyond: no negative number becomes a huge unsigned one.
TEST(JsonDecoding, SixtyFourBitFieldsTakeTheirWholeRangeOnly) {
  EXPECT_EQ(decode<int64_t>(Json::parse("9223372036854775807")), INT64_MAX);
  EXPECT_EQ(decode<int64_t>(Json::parse("-9223372036854775808")), INT64_MIN);
  // One above INT64_MAX. This fits an unsigned 64-bit number, so a plain cast would turn it into
  // INT64_MIN.
  EXPECT_THROW(decode<int64_t>(Json::parse("9223372036854775808")), DecodeError);
  const std::pair<const char*, uint64_t> unsignedAccepted[] = {
      {"0", 0}, {"4.0", 4}, {"18446744073709551615", UINT64_MAX}};
  for (const auto& [text, value] : unsignedAccepted)
    EXPECT_EQ(decode<uint64_t>(Json::parse(text)), value) << text;
  // Each text catches a different slip. A cast would turn -1 into UINT64_MAX, and truncation would
  // turn -0.5 into 0. The real 18446744073709551616.0 is 2 to the power 64: UINT64_MAX rounds to
  // the same double, so a check by "not greater than the maximum" in doubles would let it through.
  for (const char* text :
       {"-1", "-9223372036854775808", "-1.0", "-0.5", "1.5", "18446744073709551616.0", "\"1\""})
    EXPECT_THROW(decode<uint64_t>(Json::parse(text)), DecodeError) << text;
}

}  // namespace
}  // namespace tessellon::json
