// What the base model object needs of subsystems that sit above the object
// model: the application controller's current user group, the object-alias
// list of the processes, the image lists of the user interface, and the
// object cache's cross-id matching. Each is a narrow registration point that
// the higher subsystem fills at start-up; without a registration the model
// works headless with the defaults stated here.
//
// Threads: register at start-up (or in a test's set-up) before model objects
// are used; model objects are used on one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/guid.h"
#include "foundation/service_slot.h"
#include "storage/file_manager.h"

namespace kuvo {

class TKuvoObject;

// kPublicGroupGuid, the public user group, is declared with the files kept in
// a database (storage/file_manager.h).

// ---- The application controller's current group ----

// The current user group; the application controller installs it. Without a
// provider, or when it answers the null GUID, `fallback` is current.
using TCurrentGroupProvider = TGUID (*)();
void SetCurrentGroupProvider(TCurrentGroupProvider provider);
TCurrentGroupProvider CurrentGroupProvider();
TGUID CurrentGroupGuid(const TGUID& fallback = kPublicGroupGuid);

// ---- The object-alias list ----

// A process-wide list that may register an alias text for a model object
// (the processes subsystem keeps it). Not owned by the slot.
class IObjectAliasList {
 public:
  // The alias of the object when it is listed (an entry without its own text
  // gives the object's stored name); nothing when it is not listed.
  virtual std::optional<std::string> FindObjectAlias(const TKuvoObject& object) = 0;
  // Takes the object's entry out, if it has one (called as an object dies).
  virtual void RemoveObject(const TKuvoObject& object) = 0;

 protected:
  virtual ~IObjectAliasList() = default;
};

TServiceSlot<IObjectAliasList>& ObjectAliasListSlot();

// ---- Image lists of the user interface ----

// The number of small images before the state variants; the image indexes of
// objects and folders are built from it. 0 until the user interface sets it.
int32_t GetBaseImageCount();
void SetBaseImageCount(int32_t count);

// ---- Cross-id matching of the object cache ----

// While on, IsSameObject and IsSameRootObject match an edited copy with the
// cached object it stands for. Only the object cache switches it; off at start.
bool CrossIdMatching();
void SetCrossIdMatching(bool on);

}  // namespace kuvo
