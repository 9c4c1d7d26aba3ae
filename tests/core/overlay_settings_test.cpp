// Overlay-bar settings: fallbacks and clamps for absent, out-of-range,
// unrecognised and wrongly typed stored values; per-application lookups; colours.
#include "core/overlay_settings.h"

#include "support/manager_test_support.h"

namespace tessellon {
namespace {

using testing::ManagerTest;

// Supplies the suite that the store-backed tests below fill and then read through
// OverlaySettings::current. Nothing is registered up front, so a test that wants a registered
// layer adds it itself, and an untouched key shows the reader's own fallback.
class OverlaySettingsTest : public ManagerTest {};

TEST_F(OverlaySettingsTest, EveryFieldFallsBackWhenNothingIsStoredOrRegistered) {
  // These are the fallbacks of current() itself. They can differ from the registered values:
  // enabled is false and the port 1 here, against true and 8999 once the catalog's defaults are
  // registered.
  OverlaySettings s = OverlaySettings::current(*suite);
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.size, OverlaySize::medium);
  EXPECT_EQ(s.style, OverlayStyle::blue);
  EXPECT_EQ(s.opacity, OverlayOpacity::opaque);
  EXPECT_EQ(s.quotaSource, OverlayQuotaSource::off);
  EXPECT_EQ(s.quotaDisplayMode, OverlayQuotaDisplayMode::text);
  EXPECT_EQ(s.port, 1);  // the integer reading 0, clamped
  // An absent key reads as true for this switch and showQuotaResetTime, but as false for enabled
  // and showOnAllOpenApps. The first two must therefore be tested for presence before their value
  // is read.
  EXPECT_TRUE(s.showTransferProgress);
  EXPECT_TRUE(s.showQuotaResetTime);
  EXPECT_EQ(s.tokenCounterTimeframe, TokenCounterTimeframe::daily);
  EXPECT_FALSE(s.customColor.has_value());
  EXPECT_DOUBLE_EQ(s.cornerRadius, 4.0);
  EXPECT_DOUBLE_EQ(s.borderLuminosity, 0.0);
  EXPECT_FALSE(s.showOnAllOpenApps);
}

// The clamp has to come before the narrowing to uint16_t. A bare conversion would wrap 70000 to
// 4464 and -5 to 65531, both of which look like usable ports. Text that isn't a number reads as 0
// and so ends up at 1.
TEST_F(OverlaySettingsTest, PortIsClampedToTheValidRange) {
  struct Case {
    DefaultsValue stored;
    uint16_t expected;
  } cases[] = {{70000, 65535}, {0, 1}, {-5, 1}, {8999, 8999}, {65535, 65535}, {"abc", 1}};
  for (const auto& c : cases) {
    suite->set("overlayPort", c.stored);
    EXPECT_EQ(OverlaySettings::current(*suite).port, c.expected);
  }
}

TEST_F(OverlaySettingsTest, NumbersAreClampedOrReadWhenPresent) {
  struct Case {
    const char* key;
    double stored;
    double expected;
    // A pointer to member lets one table cover several fields. In the loop c.field is looked up
    // first, then applied to the temporary settings object, which lives until the end of that
    // statement.
    double OverlaySettings::*field;
  } cases[] = {
      {"overlayBorderLuminosity", 1.7, 1.0, &OverlaySettings::borderLuminosity},
      {"overlayBorderLuminosity", -0.2, 0.0, &OverlaySettings::borderLuminosity},
      {"overlayBorderLuminosity", 0.4, 0.4, &OverlaySettings::borderLuminosity},
      {"overlayCornerRadius", 0, 0.0, &OverlaySettings::cornerRadius},
      {"overlayCornerRadius", 9.5, 9.5, &OverlaySettings::cornerRadius},
  };
  // Luminosity is held between 0 and 1, so 1.7 gives 1.0 and -0.2 gives 0.0. A stored radius of 0
  // must stay 0 and not turn into the fallback of 4, so that fallback depends on the key being
  // absent, not on the number being zero.
  for (const auto& c : cases) {
    suite->set(c.key, c.stored);
    EXPECT_DOUBLE_EQ(OverlaySettings::current(*suite).*c.field, c.expected) << c.key;
  }
}

TEST_F(OverlaySettingsTest, UnrecognisedRawValuesReadAsTheFieldDefault) {
  suite->set("overlayStyle", "Teal");  // raw values match exactly
  suite->set("overlaySize", "huge");
  suite->set("overlayOpacity", 1);  // not a string
  suite->set("overlayQuotaSource", "CodexBar");
  suite->set("overlayQuotaDisplayMode", "graph");
  suite->set("overlayTokenCounterTimeframe", "yearly");
  OverlaySettings s = OverlaySettings::current(*suite);
  EXPECT_EQ(s.style, OverlayStyle::blue);
  EXPECT_EQ(s.size, OverlaySize::medium);
  EXPECT_EQ(s.opacity, OverlayOpacity::opaque);
  EXPECT_EQ(s.quotaSource, OverlayQuotaSource::off);
  EXPECT_EQ(s.quotaDisplayMode, OverlayQuotaDisplayMode::text);
  EXPECT_EQ(s.tokenCounterTimeframe, TokenCounterTimeframe::daily);

  // Storing good values under the same keys shows that they are the keys being read. With a
  // misspelt key the checks above would still pass, because the default comes back either way.
  suite->set("overlayStyle", "teal");
  suite->set("overlaySize", "large");
  suite->set("overlayTokenCounterTimeframe", "monthly");
  s = OverlaySettings::current(*suite);
  EXPECT_EQ(s.style, OverlayStyle::teal);
  EXPECT_EQ(s.size, OverlaySize::large);
  EXPECT_EQ(s.tokenCounterTimeframe, TokenCounterTimeframe::monthly);
}

TEST_F(OverlaySettingsTest, PresenceTestedBooleansReadStoredValues) {
  // False is the telling value here, since an absent key already reads as true for both switches.
  suite->set("overlayShowQuotaResetTime", false);
  suite->set("overlayShowTransferProgress", false);
  OverlaySettings s = OverlaySettings::current(*suite);
  EXPECT_FALSE(s.showQuotaResetTime);
  EXPECT_FALSE(s.showTransferProgress);
  // The result is read afresh because s is a separate object filled by the earlier call; storing a
  // new value doesn't alter it.
  suite->set("overlayShowQuotaResetTime", true);
  EXPECT_TRUE(OverlaySettings::current(*suite).showQuotaResetTime);
}

TEST_F(OverlaySettingsTest, RegisteredDefaultsCountAndStoredValuesWin) {
  // Registering true moves enabled away from its bare fallback of false, which shows that the
  // registered layer is consulted. Registering false for the other key matches its fallback, so
  // there it is the stored true further down that proves the order of precedence.
  suite->registerDefaults({{"enableOverlays", true}, {"overlayShowOnAllOpenApps", false}});
  EXPECT_TRUE(OverlaySettings::current(*suite).enabled);
  EXPECT_FALSE(OverlaySettings::current(*suite).showOnAllOpenApps);
  suite->set("overlayShowOnAllOpenApps", true);
  EXPECT_TRUE(OverlaySettings::current(*suite).showOnAllOpenApps);
}

TEST_F(OverlaySettingsTest, DictionariesWithOneWrongValueAreIgnoredWhole) {
  // Safari's number spoils the whole map: Finder's valid "teal" is dropped with it rather than
  // kept as a partial result.
  suite->set("overlayAppStyles", DefaultsDictionary{{"Finder", "teal"}, {"Safari", 3}});
  suite->set("overlayAppQuotaProviders", DefaultsDictionary{{"Codex", "codex"}});
  // The rule also reaches inside the arrays. Finder's three numbers are fine, but the string in
  // Safari's array empties the entire colour map.
  suite->set("overlayAppCustomColors",
             DefaultsDictionary{{"Finder", DefaultsArray{1.0, 0.0, 0.0}},
                                {"Safari", DefaultsArray{1.0, "x", 0.0}}});
  OverlaySettings s = OverlaySettings::current(*suite);
  EXPECT_TRUE(s.appStyles.empty());
  EXPECT_EQ(s.appQuotaProviders, (std::map<std::string, std::string>{{"Codex", "codex"}}));
  EXPECT_TRUE(s.appCustomColors.empty());
}

TEST_F(OverlaySettingsTest, CustomColourNeedsThreeNumbers) {
  // Integers are accepted as components. Alpha isn't among the three stored numbers and is filled
  // in as 1, so {1, 0, 0} reads as {1, 0, 0, 1}.
  suite->set("overlayCustomColor", DefaultsArray{1, 0, 0});
  auto color = OverlaySettings::current(*suite).customColor;
  // Stops the test here if there is no colour, because dereferencing an empty optional below would
  // be undefined behaviour.
  ASSERT_TRUE(color.has_value());
  EXPECT_EQ(*color, (RGBAColor{1, 0, 0, 1}));
  suite->set("overlayCustomColor", DefaultsArray{1, 0});
  EXPECT_FALSE(OverlaySettings::current(*suite).customColor.has_value());
  suite->set("overlayCustomColor", DefaultsArray{1, "red", 0});
  EXPECT_FALSE(OverlaySettings::current(*suite).customColor.has_value());
}

TEST_F(OverlaySettingsTest, PerApplicationLookupsUseTheExactName) {
  OverlaySettings s;
  s.style = OverlayStyle::amber;
  // The map holds raw strings that are turned into styles at lookup. "sparkly" names no style, so
  // Mail gets this object's own amber, not the blue that current() falls back to. A missing name
  // or one in different case ends the same way.
  s.appStyles = {{"Finder", "teal"}, {"Mail", "sparkly"}};
  EXPECT_EQ(s.styleFor("Finder"), OverlayStyle::teal);
  EXPECT_EQ(s.styleFor("finder"), OverlayStyle::amber);
  EXPECT_EQ(s.styleFor("Safari"), OverlayStyle::amber);
  EXPECT_EQ(s.styleFor("Mail"), OverlayStyle::amber);

  s.customColor = RGBAColor{0, 0, 1, 1};
  // Finder has only two components, too few for a colour, so its lookup yields the general
  // customColor. Notes has four, and the last is kept as its alpha of 0.5.
  s.appCustomColors = {{"Finder", {1, 0}}, {"Notes", {0, 1, 0, 0.5}}};
  EXPECT_EQ(s.customColorFor("Finder"), s.customColor);
  EXPECT_EQ(s.customColorFor("Notes"), (RGBAColor{0, 1, 0, 0.5}));
}

TEST_F(OverlaySettingsTest, SettingsFromAnUnchangedDomainAreEqual) {
  suite->set("overlayStyle", "green");
  EXPECT_EQ(OverlaySettings::current(*suite), OverlaySettings::current(*suite));
  // Keeps the green reading while the store moves on to red, so the inequality shows that style
  // takes part in the comparison.
  OverlaySettings before = OverlaySettings::current(*suite);
  suite->set("overlayStyle", "red");
  EXPECT_NE(before, OverlaySettings::current(*suite));
}

TEST(OverlayStyleColors, BackgroundAlphaAndCustomTextContrast) {
  EXPECT_DOUBLE_EQ(overlayStyleBackgroundColor(OverlayStyle::blue, false, std::nullopt).alpha,
                   0.74);
  // The custom style with no colour supplied still has a background: a near-black grey at level
  // 0.04, with the same 0.74 alpha as blue above.
  EXPECT_EQ(overlayStyleBackgroundColor(OverlayStyle::custom, false, std::nullopt),
            RGBAColor::white(0.04, 0.74));
  // Passing true as the second argument makes the result opaque, replacing even the custom
  // colour's own alpha of 0.1 while leaving its other components alone.
  EXPECT_EQ(overlayStyleBackgroundColor(OverlayStyle::custom, true, RGBAColor{0.2, 0.3, 0.4, 0.1}),
            (RGBAColor{0.2, 0.3, 0.4, 1.0}));
  // Dark text on a custom colour brighter than half, by the weighted
  // luminance: green counts most, blue least.
  const std::pair<RGBAColor, double> textOn[] = {
      {{0.9, 0.9, 0.2, 1}, 0.08}, {{0.1, 0.2, 0.6, 1}, 0.92}, {{1, 0, 0, 1}, 0.92},
      {{0, 1, 0, 1}, 0.08},       {{0, 0, 1, 1}, 0.92},       {{0.9, 0.5, 0.2, 1}, 0.08},
      {{0.2, 0.5, 0.9, 1}, 0.92},
  };
  // The last two colours swap red and blue, and a plain average gives 0.533 for both, so only
  // weighting can tell them apart. With the common weights 0.2126, 0.7152 and 0.0722, {0.9, 0.5,
  // 0.2} comes to about 0.563 and takes dark text, while {0.2, 0.5, 0.9} comes to about 0.465 and
  // takes light.
  for (const auto& [custom, level] : textOn)
    EXPECT_EQ(overlayStyleTextColor(OverlayStyle::custom, custom), RGBAColor::white(level))
        << custom.red << " " << custom.green << " " << custom.blue;
  // With no custom colour there is no luminance to judge, so a fixed level is used that matches
  // neither contrast result.
  EXPECT_EQ(overlayStyleTextColor(OverlayStyle::custom, std::nullopt), RGBAColor::white(0.86));
  EXPECT_EQ(overlayStyleTextColor(OverlayStyle::hud, std::nullopt), RGBAColor::white(0.94));
  EXPECT_EQ(overlayStyleBackgroundColor(OverlayStyle::teal, true, std::nullopt),
            (RGBAColor{0.03, 0.24, 0.26, 1}));
}

TEST(OverlaySizes, HeightsFontsAndTimeframes) {
  EXPECT_EQ(overlaySizeHeight(OverlaySize::small), 12);
  EXPECT_EQ(overlaySizeHeight(OverlaySize::medium), 20);
  EXPECT_EQ(overlaySizeHeight(OverlaySize::large), 28);
  EXPECT_TRUE(overlaySizeFont(OverlaySize::small).monospaced);
  EXPECT_EQ(overlaySizeFont(OverlaySize::large).pointSize, 13);
  EXPECT_EQ(tokenCounterTimeframeTitle(TokenCounterTimeframe::daily), "Daily");
  EXPECT_EQ(tokenCounterTimeframeBadgeSuffix(TokenCounterTimeframe::weekly), "/w");
  EXPECT_EQ(tokenCounterTimeframeBadgeSuffix(TokenCounterTimeframe::monthly), "/mo");
  // Pins which timeframe comes first, so reordering the list breaks this check.
  EXPECT_EQ(allTokenCounterTimeframes().front(), TokenCounterTimeframe::daily);
}

TEST(OverlaySizes, TimeframesCodeAsTheirRawValues) {
  const std::pair<TokenCounterTimeframe, const char*> cases[] = {
      {TokenCounterTimeframe::daily, "\"daily\""},
      {TokenCounterTimeframe::weekly, "\"weekly\""},
      {TokenCounterTimeframe::monthly, "\"monthly\""}};
  for (const auto& [timeframe, text] : cases) {
    // The expected text includes the quotes because a timeframe is encoded as a JSON string, not
    // as a number or an object.
    EXPECT_EQ(json::dumpStrict(json::encode(timeframe)), text);
    // An empty optional never equals a plain value, so a failed decode fails this comparison
    // without a separate has_value check.
    EXPECT_EQ(json::decodeText<TokenCounterTimeframe>(text), timeframe) << text;
  }
  // Raw values match exactly.
  for (const char* bad : {"\"Daily\"", "\"yearly\"", "1"})
    EXPECT_FALSE(json::decodeText<TokenCounterTimeframe>(bad).has_value()) << bad;
}

}  // namespace
}  // namespace tessellon
