// The overlay-bar settings: one value read afresh from a defaults domain
// whenever it is needed, with its six enumerations and the sizes, fonts and
// colours they carry. Every malformed stored value falls back quietly, field
// by field, to the field's default.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "core/rgba_color.h"
#include "platform/defaults/user_defaults.h"

namespace tessellon {

enum class OverlaySize { small, medium, large };
enum class OverlayStyle { hud, blue, green, amber, purple, red, teal, custom };
enum class OverlayOpacity { translucent, opaque };
enum class OverlayQuotaSource { off, codexbar };
enum class OverlayQuotaDisplayMode { text, bars };
enum class TokenCounterTimeframe { daily, weekly, monthly };

inline constexpr std::array<std::pair<OverlaySize, std::string_view>, 3> kOverlaySizeRaw{
    {{OverlaySize::small, "small"},
     {OverlaySize::medium, "medium"},
     {OverlaySize::large, "large"}}};
inline constexpr std::array<std::pair<OverlayStyle, std::string_view>, 8> kOverlayStyleRaw{{
    {OverlayStyle::hud, "hud"},
    {OverlayStyle::blue, "blue"},
    {OverlayStyle::green, "green"},
    {OverlayStyle::amber, "amber"},
    {OverlayStyle::purple, "purple"},
    {OverlayStyle::red, "red"},
    {OverlayStyle::teal, "teal"},
    {OverlayStyle::custom, "custom"},
}};
inline constexpr std::array<std::pair<OverlayOpacity, std::string_view>, 2> kOverlayOpacityRaw{
    {{OverlayOpacity::translucent, "translucent"}, {OverlayOpacity::opaque, "opaque"}}};
inline constexpr std::array<std::pair<OverlayQuotaSource, std::string_view>, 2>
    kOverlayQuotaSourceRaw{
        {{OverlayQuotaSource::off, "off"}, {OverlayQuotaSource::codexbar, "codexbar"}}};
inline constexpr std::array<std::pair<OverlayQuotaDisplayMode, std::string_view>, 2>
    kOverlayQuotaDisplayModeRaw{
        {{OverlayQuotaDisplayMode::text, "text"}, {OverlayQuotaDisplayMode::bars, "bars"}}};
inline constexpr std::array<std::pair<TokenCounterTimeframe, std::string_view>, 3>
    kTokenCounterTimeframeRaw{{{TokenCounterTimeframe::daily, "daily"},
                               {TokenCounterTimeframe::weekly, "weekly"},
                               {TokenCounterTimeframe::monthly, "monthly"}}};

// Raw values: exact matches only ("Teal" is not a style).
std::string_view rawValue(OverlaySize v);
std::string_view rawValue(OverlayStyle v);
std::string_view rawValue(OverlayOpacity v);
std::string_view rawValue(OverlayQuotaSource v);
std::string_view rawValue(OverlayQuotaDisplayMode v);
std::string_view rawValue(TokenCounterTimeframe v);
// The timeframe is persisted (in JSON records) as its raw-value string.
json::RawValueTable<TokenCounterTimeframe> rawValues(TokenCounterTimeframe);
std::optional<OverlaySize> overlaySizeFromRaw(std::string_view raw);
std::optional<OverlayStyle> overlayStyleFromRaw(std::string_view raw);
std::optional<OverlayOpacity> overlayOpacityFromRaw(std::string_view raw);
std::optional<OverlayQuotaSource> overlayQuotaSourceFromRaw(std::string_view raw);
std::optional<OverlayQuotaDisplayMode> overlayQuotaDisplayModeFromRaw(std::string_view raw);
std::optional<TokenCounterTimeframe> tokenCounterTimeframeFromRaw(std::string_view raw);

// A font as the bars ask for it; the user-interface layer maps it to a real font.
struct OverlayFont {
  bool monospaced = false;
  double pointSize = 11;
  bool semibold = true;
  bool operator==(const OverlayFont&) const = default;
};

double overlaySizeHeight(OverlaySize size);     // 12, 20, 28 points
OverlayFont overlaySizeFont(OverlaySize size);  // semibold; small is monospaced 9 pt

// Bar background: alpha 1 when opaque, else 0.74 (a custom colour takes that alpha).
RGBAColor overlayStyleBackgroundColor(OverlayStyle style, bool opaque,
                                      const std::optional<RGBAColor>& customColor);
RGBAColor overlayStyleTextColor(OverlayStyle style, const std::optional<RGBAColor>& customColor);

const std::array<TokenCounterTimeframe, 3>& allTokenCounterTimeframes();
std::string_view tokenCounterTimeframeTitle(TokenCounterTimeframe t);        // "Daily"...
std::string_view tokenCounterTimeframeBadgeSuffix(TokenCounterTimeframe t);  // "/d"...

struct OverlaySettings {
  bool enabled = false;
  OverlaySize size = OverlaySize::medium;
  OverlayStyle style = OverlayStyle::blue;
  OverlayOpacity opacity = OverlayOpacity::opaque;
  std::map<std::string, std::string> appStyles;
  OverlayQuotaSource quotaSource = OverlayQuotaSource::off;
  OverlayQuotaDisplayMode quotaDisplayMode = OverlayQuotaDisplayMode::text;
  std::map<std::string, std::string> appQuotaProviders;
  uint16_t port = 1;
  bool showMetrics = false;
  bool showAgentStatus = false;
  bool showTransferProgress = true;
  bool showTokenCounter = false;
  TokenCounterTimeframe tokenCounterTimeframe = TokenCounterTimeframe::daily;
  bool showQuotaResetTime = true;
  std::optional<RGBAColor> customColor;
  std::map<std::string, std::vector<double>> appCustomColors;
  double cornerRadius = 4.0;
  double borderLuminosity = 0.0;
  bool showOnAllOpenApps = false;

  // Built from the given domain; the argument-less form reads the settings domain in force.
  static OverlaySettings current(const UserDefaults& defaults);
  static OverlaySettings current();

  // The style stored for exactly this application name when it is a style, else `style`.
  OverlayStyle styleFor(const std::string& appName) const;
  // The colour stored for exactly this name when it is usable, else `customColor`.
  std::optional<RGBAColor> customColorFor(const std::string& appName) const;

  bool operator==(const OverlaySettings&) const = default;
};

}  // namespace tessellon
