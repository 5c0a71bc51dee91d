// The model-file password: the password of the model text streams that the
// calculation engine opens and that the model-file export writes for it.
// Both read this one setting, so an exported model always opens in the
// engine. It is a setting whose default is the built-in value; a program that
// configures another one sets it once at start-up (the empty text restores
// the built-in value). It is never logged, never written into a message or
// error text and never stored by this code.
//
// Threads: set at start-up on the main thread; read from any thread after.
#pragma once

#include <string>
#include <string_view>

namespace kuvo {

std::string GetModelFilePassword();
void SetModelFilePassword(std::string_view password);

}  // namespace kuvo
