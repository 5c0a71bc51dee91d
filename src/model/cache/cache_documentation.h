// The stored form of XML documentation: the text's UTF-16LE code units (no
// byte-order mark, no terminator) compressed as one zlib stream at the
// default level. The cache's Get/Set/Delete/StoreXmlDocumentation... use it
// (cache_documentation.cpp).
#pragma once

#include <string>
#include <string_view>

#include "foundation/errors.h"

namespace kuvo {

// A documentation blob that cannot be made or read (damaged, cut short).
KUVO_DECLARE_EXCEPTION(EDocumentationBlobError, Exception);

std::string CompressDocumentationText(std::string_view text);
// Reads the text in pieces of 2000 code units; each piece ends at its first
// U+0000 (older writers padded with them).
std::string DecompressDocumentationText(std::string_view blob);

}  // namespace kuvo
