// Exceptions of the database storage layer that callers catch by kind.
// Failures that the system raises as a plain Exception with a fixed text
// (constraint rendering, for instance) use kuvo::Exception itself.
#pragma once

#include "foundation/errors.h"

namespace kuvo {

// The base of the database layer's own failures, and the one IDataSet.Locate
// raises for a constraint it cannot search by.
KUVO_DECLARE_EXCEPTION(EDatabaseException, Exception);
KUVO_DECLARE_EXCEPTION(EInvalidDatabaseQuery, EDatabaseException);
// The database driver is missing or lacks encryption.
KUVO_DECLARE_EXCEPTION(EDatabaseDriverException, EDatabaseException);
// A store could not open its database.
KUVO_DECLARE_EXCEPTION(EDatabaseConnectionFailed, EDatabaseDriverException);
// The file or backup is no database of this system, or not of the kind asked.
KUVO_DECLARE_EXCEPTION(EInvalidDatabaseException, EDatabaseException);
// A structure update could not be made or failed.
KUVO_DECLARE_EXCEPTION(EDatabaseSchemaException, EDatabaseException);

// ENotSupportedException (foundation/errors.h) is raised for an operation that
// the given table does not support, e.g. asking for the primary-key column of
// a table that has none by the system's rule.

// Files kept in a database: a disk file to import is missing ("File should
// exists: %s").
KUVO_DECLARE_EXCEPTION(EFileShouldExists, Exception);
// Files kept in a database: a stored file name that is no plain file name
// (empty, "." or "..", control characters) or would be written outside the
// folder it is exported to.
KUVO_DECLARE_EXCEPTION(EStoredFileNameError, Exception);
// A backup cannot be written into its folder.
KUVO_DECLARE_EXCEPTION(EUnableToWriteToFile, Exception);
// A row-by-row copy was stopped by its callback (silent: nothing to report).
KUVO_DECLARE_EXCEPTION(EAbort, Exception);
// A text is longer than the declared width of its column (VARCHAR(n), n
// counted in UTF-16 units): "The text for column "%s" has %d characters; the
// column holds %d". Nothing is written.
KUVO_DECLARE_EXCEPTION(ETextTooLongForColumn, EDatabaseException);
// The settings text kept in a database cannot be read.
KUVO_DECLARE_EXCEPTION(ESettingsFormatError, EReadError);

}  // namespace kuvo
