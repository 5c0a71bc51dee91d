// Shared pieces of the Qt adapter tests: the QApplication lives for the whole
// test program (qt_application.cpp); pictures go under the build folder.
#pragma once

#include <string>

namespace kuvo::test {

// Where a test writes the picture `name`: <build folder>/pictures/<name>.png.
std::string PicturePath(const std::string& name);

}  // namespace kuvo::test
