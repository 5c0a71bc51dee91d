// The place of the scenario environments in the process-wide object cache.
// The scenarios live in a library above the caches; they register a factory
// here, and each TObjCache makes its own section from it on first use. The
// section keeps the environments of the cache's objects: it reads and writes
// them after the objects of a model stream, lets an environment go with its
// object (from the database too when the object is deleted) and copies it
// to a clone of its object. Without a registration a cache has no section: streams are
// read and written without scenario environments.
//
// Threads: as the cache that holds the section.
#pragma once

#include <memory>
#include <vector>

#include "foundation/service_slot.h"

namespace kuvo {

class TDatabaseInfoBase;
class TKuvoFileStream;
class TKuvoObject;
class TObjectCache;

class IScenarioCacheSection {
 public:
  virtual ~IScenarioCacheSection() = default;
  // After the objects of a stream were read: the scenario section of the
  // stream. `main_object` is the model's main object (nil when none).
  virtual void ReadSection(TKuvoFileStream& stream, TKuvoObject* main_object) = 0;
  // After the objects were written: the environments of the written objects.
  virtual void WriteSection(TKuvoFileStream& stream, const std::vector<TKuvoObject*>& objects) = 0;
  // Frees every environment (before the cache frees its objects).
  virtual void Clear() = 0;
  // The object leaves the cache: its environment is freed.
  virtual void ObjectRemoved(TKuvoObject* object) = 0;
  // The object is being deleted (still in the cache): a process, plan or
  // product model takes its environment along, rows in `database` and all.
  virtual void ObjectDeleted(TKuvoObject* object, TDatabaseInfoBase& database) = 0;
  // The cache made `clone` of `source`: the clone gets a stored copy of the
  // source's environment.
  virtual void ObjectCloned(TKuvoObject* source, TKuvoObject* clone, TDatabaseInfoBase& database) = 0;
};

class IScenarioCacheSectionFactory {
 public:
  virtual std::unique_ptr<IScenarioCacheSection> CreateSection(TObjectCache& cache) = 0;

 protected:
  virtual ~IScenarioCacheSectionFactory() = default;
};

// The registration point; the slot does not own the factory.
TServiceSlot<IScenarioCacheSectionFactory>& ScenarioCacheSectionSlot();

}  // namespace kuvo
