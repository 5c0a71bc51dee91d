// Shared steps of the export tests: a model file loaded into the
// process-wide object cache as a modeller opens it, and an entry of a ZRMX
// container extracted through the zip container.
#pragma once

#include <string>

namespace kuvo {
class TKuvoObject;
}

namespace kuvo::test {

// Loads the file (under the model-file password) into the process-wide
// object cache after the controller's start of a load; the model's root.
// The engine's model road must be registered (RegisterEngineModelRoad).
TKuvoObject* LoadIntoCache(const std::string& file);

// Writes the container's entry to `target`.
void ExtractZipEntry(const std::string& container_file, const std::string& entry, const std::string& target);

}  // namespace kuvo::test
