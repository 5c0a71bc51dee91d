// The raw constant tables behind property_types.h, written by scripts/gen-props
// into property_tables.cpp. Only property_types.cpp (and tests) read them
// directly; everyone else goes through the routines of property_types.h.
// Every span points at static data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/core/property_types.h"

namespace kuvo {

// The rows of an object kind's own table: -110, -100, Unknown (0) and
// Plan .. Citation (2-13); empty for any other value (Balance included: it
// borrows Unknown's table in GetPropertyTable).
std::span<const TPropertyDescriptor> ObjectKindPropertyRows(int32_t kind);

// The columns of a list kind (1-16, 19-24); empty for any other.
std::span<const TPropertyDescriptor> ListKindColumnRows(int32_t listKind);

// The captions of enumeration caption table 1-17 as stored; empty for any
// other.
std::span<const std::string_view> EnumCaptionTexts(int32_t captionKind);

// Every removed-property row, grouped by type.
std::span<const TRemovedProperty> RemovedPropertyRows();

}  // namespace kuvo
