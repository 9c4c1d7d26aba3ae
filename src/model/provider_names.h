// Whether an application name belongs to the ChatGPT/Codex family, in which
// the ChatGPT desktop application and Codex count as one tool.
#pragma once

#include <string_view>

namespace tessellon {

// The lower-cased name contains "chatgpt" or "chat gpt" (no trimming).
bool isChatGPTAppName(std::string_view name);

// The lower-cased name contains "codex", or isChatGPTAppName holds.
bool isCodexQuotaAppName(std::string_view name);

}  // namespace tessellon
