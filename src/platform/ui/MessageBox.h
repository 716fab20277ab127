// Message boxes. Without a display the text goes to stderr and the default button answers.
#pragma once

#include <string_view>

namespace plat {

enum class MessageBoxButtons { kOk, kYesNo };
enum class MessageBoxResult { kOk, kYes, kNo };

// Texts are CP932.
MessageBoxResult ShowMessageBox(std::string_view text, std::string_view caption,
                                MessageBoxButtons buttons = MessageBoxButtons::kOk);

}  // namespace plat
