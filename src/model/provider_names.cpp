// Application-name tests of the quota sources.
#include "model/provider_names.h"

#include "base/text.h"

namespace tessellon {

// Both tests search the lower-cased name for substrings, so a longer name such as "My ChatGPT
// Helper" matches too, and whatever passes the ChatGPT test also passes the Codex one.
bool isChatGPTAppName(std::string_view name) {
  std::string lower = lowercased(name);
  return lower.find("chatgpt") != std::string::npos || lower.find("chat gpt") != std::string::npos;
}

bool isCodexQuotaAppName(std::string_view name) {
  return lowercased(name).find("codex") != std::string::npos || isChatGPTAppName(name);
}

}  // namespace tessellon
