// Which URLs the X11 backend hands to the desktop's opener.
#include <gtest/gtest.h>

#include "platform/x11/x11_workspace.h"

namespace tessellon {
namespace {

// Runs isDesktopOpenableURL over sample strings. A URL needs a non-empty scheme that does not
// start with a dash, since a command-line opener could read "-x:y" as an option, and the macOS
// settings scheme is refused in either letter case.
TEST(X11OpenURLTest, OnlyURLsWithASchemeThatIsNotMacOSsOwn) {
  struct Case {
    const char* url;
    bool openable;
  } cases[] = {
      {"https://example.org/path?q=1", true},
      {"file:///home/user/notes.txt", true},
      {"mailto:someone@example.org", true},
      {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_"
       "Accessibility",
       false},
      {"X-Apple.SystemPreferences:anything", false},
      {"--help", false},
      {"-x:y", false},
      {"no scheme here", false},
      {":missing", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isDesktopOpenableURL(c.url), c.openable) << c.url;
}

}  // namespace
}  // namespace tessellon
