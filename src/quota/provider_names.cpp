// Application-name tests of the quota sources.
#include "quota/provider_names.h"

#include "base/text.h"

namespace tessellon {

bool isChatGPTAppName(std::string_view name) {
  std::string lower = lowercased(name);
  return lower.find("chatgpt") != std::string::npos || lower.find("chat gpt") != std::string::npos;
}

}  // namespace tessellon
