// System files and their language variants. System files live in the system
// data folder "SysData" beside the program, or in the program folder itself;
// a language variant carries the language code before the extension
// ("help.DE.pdf") or in place of a "%s" in a pattern ("help_%s.pdf").
//
// Lookups answer with the full path of an existing regular file, or the empty
// text when there is none; they never throw.
#pragma once

#include <string>
#include <string_view>

namespace kuvo {

// The system data folder combined with `name` when that file exists; else the
// program folder combined with `name` when that exists; else empty.
std::string FindSystemFile(std::string_view name);

// With "%s" in `pattern`: FindSystemFile of the pattern with "%s" replaced by
// `language_code`, then by "US", then by "EN"; the first hit.
// Without: FindSystemFile of the pattern with "." and the program-language
// code (ProgramLanguageCode) inserted before the extension, then of the
// pattern itself. `language_code` is used only with "%s".
std::string FindLanguageFile(std::string_view pattern, std::string_view language_code);
// As above with the program-language code as `language_code`.
std::string FindLanguageFile(std::string_view pattern);

// "English" and "US" give "EN", "Deutsch" "DE", "Danish" "DK", "Japanese" "JP"
// (ignoring case); any other text comes back unchanged. Maps the language
// name stored in a database to its code.
std::string LanguageNameToCode(std::string_view name);

// The folder that stands for the program folder in these lookups; empty (the
// default) means GetSpecialFolder(sfProgram). For tests and tools that run
// outside the installed program; set it before other threads look files up.
void SetSystemFilesProgramFolder(std::string folder);

}  // namespace kuvo
