// Settings of the engine process.
//
// The model password: the password of the model text streams that the engine
// loads. It is the model-file password setting (foundation/model_file_password.h),
// the one the model export writes engine models with. It is never logged,
// never written into a message or error text and never stored by this code.
//
// The parameter-section encoding: the encoding a parameter-section document
// declares (and, written to a file, is written in). It starts as "UTF-16";
// the calculation object sets "UTF-8" before it builds a section.
//
// UI mode: false unless the command line holds the switch "ui"; every part of
// the engine asks IsUIMode.
//
// Threads: set at start-up on the main thread; read from any thread after.
#pragma once

#include <string>
#include <string_view>

namespace kuvo {

std::string GetEngineModelPassword();
// The empty text restores the built-in default.
void SetEngineModelPassword(std::string_view password);

std::string GetParameterSectionEncoding();
// The empty text restores "UTF-16".
void SetParameterSectionEncoding(std::string_view encoding);

bool IsUIMode();
void SetUIMode(bool on);

}  // namespace kuvo
