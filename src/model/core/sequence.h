// Id sequences: counters with an upper bound from which new model objects
// take their ids, and the process-wide registry that holds one sequence per
// model class.
//
// The object cache and the model loaders register a sequence for each model
// class, seeded from the ids already in use; IObjectCache::NextObjectId draws
// the next id from the registered sequence of the object's class. Plans and
// scenarios keep sequences of their own outside the registry.
//
// Seeding has one rule, NewSequenceAboveIdsInUse: a sequence starts above the
// highest id in use, never in a gap between ids in use, so an id it hands out
// is never one that is taken (ids 1, 2, 10 in use: the next id is 11). The
// database candidates (CreateIdSequence over a table, CreateHistoryIdSequence
// over its history table, where the ids of deleted rows stay) follow the same
// rule, and LargerSequence picks the one that starts higher.
//
// Ownership: sequences are shared (ISequencePtr); the registry keeps a
// reference to each registered sequence until it is replaced or the program
// ends. Class references are the model factory's (ModelClassOf<T>) and are
// compared by address.
//
// Threads: no lock. Sequences and the registry are used on the thread that
// owns the object cache.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "foundation/errors.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

class TDatabaseInfoBase;
class TKuvoObjectList;
class TModelClass;

KUVO_DECLARE_EXCEPTION(ESequenceException, Exception);
// A sequence that cannot be made, or none registered for a class.
KUVO_DECLARE_EXCEPTION(ESequenceInvalid, ESequenceException);
// Next called at the maximum.
KUVO_DECLARE_EXCEPTION(ESequenceExeeded, ESequenceException);

// The highest value any sequence of this system may hand out.
inline constexpr int32_t kMaxSequenceValue = 2147483647;

class ISequence {
 public:
  virtual ~ISequence() = default;
  // Advances the counter by one and returns the new value.
  virtual int32_t Next() = 0;
  // The last value handed out, or the starting value before the first Next.
  virtual int32_t Current() const = 0;
};

using ISequencePtr = std::shared_ptr<ISequence>;

// The counter. Invariant: current <= maximum, and current < maximum when made.
class TSequence final : public ISequence {
 public:
  // ESequenceInvalid "Current sequence value (%d) must be smaller than %d"
  // unless current_minimum < maximum.
  TSequence(int32_t current_minimum, int32_t maximum);

  // At the maximum: ESequenceExeeded "Maximum sequence value of %d was
  // reached", the counter unchanged.
  int32_t Next() override;
  int32_t Current() const override { return FCurrent; }
  int32_t Maximum() const { return FMaximum; }

 private:
  int32_t FCurrent;
  int32_t FMaximum;
};

// A new TSequence (the constructor's check applies).
ISequencePtr NewSequence(int32_t current_minimum, int32_t maximum);
// NewSequence with the maximum 2147483647.
ISequencePtr NewSequenceFrom(int32_t current_minimum);

// ---- Seeding from the ids in use ----

// The one rule for a sequence seeded from ids already in use: it starts at
// the highest of them, so that its first Next is one above it; never below
// `floor` (0 by default, so ids below it, such as -1 for objects not yet
// stored, do not count). Maximum 2147483647; when an id in use is already
// that maximum, ESequenceInvalid as NewSequence raises it.
ISequencePtr NewSequenceAboveIdsInUse(std::span<const int32_t> ids_in_use, int32_t floor = 0);
// The same over the ids of the objects of a list (nil entries ignored).
ISequencePtr NewSequenceAboveIdsInUse(const TKuvoObjectList& objects, int32_t floor = 0);

// The candidate from a database table: a sequence above the largest key of
// the table (0 for an empty table); nil when the database lacks the table.
// Connects to the store for the query (EDatabaseConnectionFailed when it
// cannot); a table not keyed by id raises ENotSupportedException "Primary
// Key not defined for Table: <table name>".
ISequencePtr CreateIdSequence(TDatabaseInfoBase& store, TKuvoDBTables table);
// The same over the table's history table, which keeps the ids of deleted
// rows; nil when the database lacks the table or its history table.
ISequencePtr CreateHistoryIdSequence(TDatabaseInfoBase& store, TKuvoDBTables table);

// Of two candidates, the one that starts higher: nil when both are nil; the
// other when one is nil; `b` unless `a`'s current value is larger.
ISequencePtr LargerSequence(ISequencePtr a, ISequencePtr b);

// ---- The registry ----

// Stores `sequence` for the class, replacing any earlier one; nil unregisters
// (GetSequence then raises). Writes "Register Sequence for <class> with
// <current>" or "Unregister Sequence for <class>" to the debug log. A nil
// class raises EArgumentException "Argument aClass (nil) may not be nil".
void RegisterSequence(const TModelClass* aClass, ISequencePtr sequence);
// The sequence registered for the class. ESequenceInvalid "No sequence
// registered for class %s" (the class name) when none is, or nil was; a nil
// class raises as RegisterSequence does.
ISequencePtr GetSequence(const TModelClass* aClass);

}  // namespace kuvo
