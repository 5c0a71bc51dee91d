// Elementary-flow kinds: whether a flow is a resource (1), an emission (2)
// or neither (0), and the flow IO-type list file "FIOTypes.txt" that names
// the kinds of single flows (TObjectCache::LoadFlowIOTypes, object_cache.h).
//
// A flow takes the kind of its folder; a flow whose folder gives 0 is
// classified by its quantities (the input/output types of its reference
// quantity and of the quantities it converts into). A folder is a resource
// or emission folder by its fixed GUID; directly below the flow root folder
// or the elementary-flow folder its name decides ("ressour" or "resour" a
// resource, "emiss" an emission, letter case ignored); deeper down it takes
// its parent's kind.
//
// "FIOTypes.txt" is read as a model text stream (UTF-16 with byte-order
// mark, or 8-bit text), found by FindLanguageFile: the first line holds the
// number n of entries, each of the next n lines a braced flow GUID and the
// kind. Reading stops early at the end of the file; a line whose kind is no
// kind (not 0, 1 or 2) is skipped with a line in the message log.
//
// Threads: the thread that owns the cache.
#pragma once

#include <cstdint>
#include <string_view>

namespace kuvo {

class IFolder;
class IObjectCache;
class TKuvoObject;

inline constexpr uint8_t kElementaryFlowNone = 0;
inline constexpr uint8_t kElementaryFlowResource = 1;
inline constexpr uint8_t kElementaryFlowEmission = 2;

inline constexpr std::string_view kFlowIOTypesFileName = "FIOTypes.txt";

// The kind of a flow (ICacheFlowConversions): its folder's kind (the folder
// of its type code in `cache`), else by its quantities. 0 for nil and for
// any other object.
uint8_t GetElementaryFlowKind(IObjectCache& cache, TKuvoObject* object);
// The kind of a folder; 0 for nil. A parent chain that loops ends where it
// closes.
uint8_t GetElementaryFlowKind(const IFolder* folder);

}  // namespace kuvo
