// The registration of the model classes of the object model core with the
// model factory (model_factory.h). Classes do not register themselves: the
// program's start-up, and every test binary that creates these classes by
// type id, calls RegisterCoreClasses once before the object cache reads a
// model. Calling it again registers the same classes again (harmless).
//
// Threads: start-up, main thread.
#pragma once

namespace kuvo {

// Registers users and contacts (7), projects and citations by their type ids.
void RegisterCoreClasses();

}  // namespace kuvo
