// The small enumerations every model object carries: its change state and
// its quality-assurance status. Both are stored as one byte; the numbers are
// written to files and databases and are never renumbered.
#pragma once

#include <cstdint>

namespace kuvo {

// The change state of a model object or folder. The ordinal also selects the
// state overlay of the object's image.
enum class TObjectState : uint8_t {
  os_Normal = 0,           // new objects; after a server update was stored; after DeleteDetailsFromDB
  os_Added = 1,            // a row was appended for the object
  os_Conflicted = 2,       // set by the caches and the server connection
  os_Deleted = 3,          // deleted; reference resolution drops references to it
  os_Ignored = 4,          // set by the caches and the server connection
  os_Locked = 5,           // set by the caches and the server connection
  os_Modified = 6,         // a stored row of the object was edited
  os_Unknown = 7,          // set by the caches and the server connection
  os_ReadOnly = 8,         // set by the caches and the server connection
  os_Unversioned = 9,      // set by the caches and the server connection
  os_GroupwareUpdate = 10, // an update from the server is being stored; storing makes it os_Normal
  os_NotYetExistant = 11,  // set by the caches and the server connection
  os_Reloaded = 12,        // set by the caches and the server connection
};

constexpr TObjectState kLastObjectState = TObjectState::os_Reloaded;

// The quality-assurance status of a model object.
enum class TQAStatus : uint8_t {
  Draft = 0,
  ReadyForQA = 1,
  NeedsRevision = 2,
  QualityAssured = 3,
};

constexpr TQAStatus kLastQAStatus = TQAStatus::QualityAssured;

constexpr int32_t Ord(TObjectState state) { return static_cast<int32_t>(state); }
constexpr int32_t Ord(TQAStatus status) { return static_cast<int32_t>(status); }

}  // namespace kuvo
