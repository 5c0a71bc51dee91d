// Exceptions of the database storage layer that callers catch by kind.
// Failures that the system raises as a plain Exception with a fixed text
// (constraint rendering, for instance) use kuvo::Exception itself.
#pragma once

#include "foundation/errors.h"

namespace kuvo {

// ENotSupportedException (foundation/errors.h) is raised for an operation that
// the given table does not support, e.g. asking for the primary-key column of
// a table that has none by the system's rule.

}  // namespace kuvo
