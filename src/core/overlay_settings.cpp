// Reading the overlay-bar settings, and the sizes and colours of its enumerations.
#include "core/overlay_settings.h"

#include "core/settings_catalog.h"
#include "model/settings_domain.h"

namespace tessellon {
namespace {

// Turns stored overlay preferences into one OverlaySettings value and maps its enumerations to
// heights, fonts, colours and labels. Raw-value tables link each enumeration to its stored string,
// and the same tables serve reading, writing and the lookups by name. A caller takes a snapshot
// with current, asks it for an application's style and custom colour, and passes both to the
// colour functions. Per-application choices fall back to the general ones when absent or
// unreadable. A snapshot does not follow later changes, so it has to be taken again to see them.
struct StyleColors {
  RGBAColor background;
  RGBAColor text;
};

StyleColors predefinedColors(OverlayStyle style) {
  switch (style) {
    case OverlayStyle::hud:
      return {{0.18, 0.19, 0.22, 1}, RGBAColor::white(0.94)};
    case OverlayStyle::blue:
      return {{0.05, 0.18, 0.36, 1}, {0.72, 0.84, 1.0, 1}};
    case OverlayStyle::green:
      return {{0.02, 0.26, 0.14, 1}, {0.74, 1.0, 0.8, 1}};
    case OverlayStyle::amber:
      return {{0.3, 0.17, 0.03, 1}, {1.0, 0.78, 0.42, 1}};
    case OverlayStyle::purple:
      return {{0.22, 0.08, 0.38, 1}, {0.9, 0.78, 1.0, 1}};
    case OverlayStyle::red:
      return {{0.38, 0.04, 0.08, 1}, {1.0, 0.76, 0.78, 1}};
    case OverlayStyle::teal:
      return {{0.03, 0.24, 0.26, 1}, {0.74, 1.0, 0.98, 1}};
    case OverlayStyle::custom:
      break;
  }
  // The two colour functions below handle custom before they come here, so this pair serves only
  // as a fallback. Its greys equal the ones they use when no custom colour is set.
  return {RGBAColor::white(0.04), RGBAColor::white(0.86)};
}

}  // namespace

// These strings are the stored form. Each overload uses the same table as its counterpart that
// converts back, so changing an entry there affects values already saved.
std::string_view rawValue(OverlaySize v) { return json::enumRaw<OverlaySize>(v, kOverlaySizeRaw); }
std::string_view rawValue(OverlayStyle v) {
  return json::enumRaw<OverlayStyle>(v, kOverlayStyleRaw);
}
std::string_view rawValue(OverlayOpacity v) {
  return json::enumRaw<OverlayOpacity>(v, kOverlayOpacityRaw);
}
std::string_view rawValue(OverlayQuotaSource v) {
  return json::enumRaw<OverlayQuotaSource>(v, kOverlayQuotaSourceRaw);
}
std::string_view rawValue(OverlayQuotaDisplayMode v) {
  return json::enumRaw<OverlayQuotaDisplayMode>(v, kOverlayQuotaDisplayModeRaw);
}
std::string_view rawValue(TokenCounterTimeframe v) {
  return json::enumRaw<TokenCounterTimeframe>(v, kTokenCounterTimeframeRaw);
}
// The argument only selects the overload by its type; its value is ignored.
json::RawValueTable<TokenCounterTimeframe> rawValues(TokenCounterTimeframe) {
  return kTokenCounterTimeframeRaw;
}

// An unknown string gives an empty result rather than a default, which leaves the fallback to the
// caller, as styleFor does with the general style.
std::optional<OverlaySize> overlaySizeFromRaw(std::string_view r) {
  return json::enumFromRawOptional<OverlaySize>(r, kOverlaySizeRaw);
}
std::optional<OverlayStyle> overlayStyleFromRaw(std::string_view r) {
  return json::enumFromRawOptional<OverlayStyle>(r, kOverlayStyleRaw);
}
std::optional<OverlayOpacity> overlayOpacityFromRaw(std::string_view r) {
  return json::enumFromRawOptional<OverlayOpacity>(r, kOverlayOpacityRaw);
}
std::optional<OverlayQuotaSource> overlayQuotaSourceFromRaw(std::string_view r) {
  return json::enumFromRawOptional<OverlayQuotaSource>(r, kOverlayQuotaSourceRaw);
}
std::optional<OverlayQuotaDisplayMode> overlayQuotaDisplayModeFromRaw(std::string_view r) {
  return json::enumFromRawOptional<OverlayQuotaDisplayMode>(r, kOverlayQuotaDisplayModeRaw);
}
std::optional<TokenCounterTimeframe> tokenCounterTimeframeFromRaw(std::string_view r) {
  return json::enumFromRawOptional<TokenCounterTimeframe>(r, kTokenCounterTimeframeRaw);
}

double overlaySizeHeight(OverlaySize size) {
  switch (size) {
    case OverlaySize::small:
      return 12;
    case OverlaySize::medium:
      return 20;
    case OverlaySize::large:
      return 28;
  }
  // Reached only by a value outside the enumeration, which is treated as medium. overlaySizeFont
  // falls back to medium too, so height and font still belong together.
  return 20;
}

OverlayFont overlaySizeFont(OverlaySize size) {
  switch (size) {
    case OverlaySize::small:
      return {true, 9, true};
    case OverlaySize::medium:
      return {false, 11, true};
    case OverlaySize::large:
      return {false, 13, true};
  }
  return {false, 11, true};
}

// The opacity choice sets the alpha for each style, and a custom colour's own alpha is replaced:
// one stored with 0.2 is drawn at 0.74, or at 1 when opaque. A custom style without a colour
// becomes a nearly black grey.
RGBAColor overlayStyleBackgroundColor(OverlayStyle style, bool opaque,
                                      const std::optional<RGBAColor>& customColor) {
  double alpha = opaque ? 1.0 : 0.74;
  if (style == OverlayStyle::custom)
    return customColor ? customColor->withAlpha(alpha) : RGBAColor::white(0.04, alpha);
  return predefinedColors(style).background.withAlpha(alpha);
}

// Predefined styles carry their own text colour. For a custom background the text is chosen by
// contrast, from the colour's components alone; its alpha plays no part.
RGBAColor overlayStyleTextColor(OverlayStyle style, const std::optional<RGBAColor>& customColor) {
  if (style != OverlayStyle::custom) return predefinedColors(style).text;
  if (!customColor) return RGBAColor::white(0.86);
  // The weights add up to 1 and follow perceived brightness, with green counting most. Pure yellow
  // gives 0.299 + 0.587 = 0.886 and so dark text; pure blue gives 0.114 and so light text. Exactly
  // 0.5 also gets light text.
  double luminance =
      0.299 * customColor->red + 0.587 * customColor->green + 0.114 * customColor->blue;
  return luminance > 0.5 ? RGBAColor::white(0.08) : RGBAColor::white(0.92);
}

// The array fixes both the order and the number of choices, so a new timeframe has to be added
// here as well as to the title and suffix switches. The returned reference stays valid for the
// rest of the program.
const std::array<TokenCounterTimeframe, 3>& allTokenCounterTimeframes() {
  static const std::array<TokenCounterTimeframe, 3> all{
      TokenCounterTimeframe::daily, TokenCounterTimeframe::weekly, TokenCounterTimeframe::monthly};
  return all;
}

std::string_view tokenCounterTimeframeTitle(TokenCounterTimeframe t) {
  switch (t) {
    case TokenCounterTimeframe::daily:
      return "Daily";
    case TokenCounterTimeframe::weekly:
      return "Weekly";
    case TokenCounterTimeframe::monthly:
      return "Monthly";
  }
  return "Daily";
}

std::string_view tokenCounterTimeframeBadgeSuffix(TokenCounterTimeframe t) {
  switch (t) {
    case TokenCounterTimeframe::daily:
      return "/d";
    case TokenCounterTimeframe::weekly:
      return "/w";
    case TokenCounterTimeframe::monthly:
      return "/mo";
  }
  return "/d";
}

// Each field is read from its own setting, and the enumerated ones also need their raw table to
// turn the stored string into a value. Nothing is written.
OverlaySettings OverlaySettings::current(const UserDefaults& d) {
  using namespace settings;
  OverlaySettings s;
  s.enabled = enableOverlays.read(d);
  s.size = overlaySize.read(d, kOverlaySizeRaw);
  s.style = overlayStyle.read(d, kOverlayStyleRaw);
  s.opacity = overlayOpacity.read(d, kOverlayOpacityRaw);
  s.appStyles = overlayAppStyles.read(d);
  s.quotaSource = overlayQuotaSource.read(d, kOverlayQuotaSourceRaw);
  s.quotaDisplayMode = overlayQuotaDisplayMode.read(d, kOverlayQuotaDisplayModeRaw);
  s.appQuotaProviders = overlayAppQuotaProviders.read(d);
  // The cast does not check the range, so the setting's reader must already deliver a value from 0
  // to 65535.
  s.port = static_cast<uint16_t>(overlayPort.read(d));
  s.showMetrics = overlayShowMetrics.read(d);
  s.showAgentStatus = overlayShowAgentStatus.read(d);
  s.showTransferProgress = overlayShowTransferProgress.read(d);
  s.showTokenCounter = overlayShowTokenCounter.read(d);
  s.tokenCounterTimeframe = overlayTokenCounterTimeframe.read(d, kTokenCounterTimeframeRaw);
  s.showQuotaResetTime = overlayShowQuotaResetTime.read(d);
  s.customColor = overlayCustomColor.read(d);
  s.appCustomColors = overlayAppCustomColors.read(d);
  s.cornerRadius = overlayCornerRadius.read(d);
  s.borderLuminosity = overlayBorderLuminosity.read(d);
  s.showOnAllOpenApps = overlayShowOnAllOpenApps.read(d);
  return s;
}

OverlaySettings OverlaySettings::current() { return current(*settingsDomain()); }

// The name is looked up exactly as given, with no change of case. An entry whose string names no
// known style counts as no entry, so the general style applies.
OverlayStyle OverlaySettings::styleFor(const std::string& appName) const {
  auto it = appStyles.find(appName);
  if (it == appStyles.end()) return style;
  return overlayStyleFromRaw(it->second).value_or(style);
}

// An entry that cannot be turned into a colour is passed over in favour of the general custom
// colour. That may be empty as well, in which case the colour functions use their greys for the
// custom style.
std::optional<RGBAColor> OverlaySettings::customColorFor(const std::string& appName) const {
  auto it = appCustomColors.find(appName);
  if (it != appCustomColors.end())
    if (auto color = RGBAColor::fromRGBAArray(it->second)) return color;
  return customColor;
}

}  // namespace tessellon
