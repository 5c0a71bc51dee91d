// The registration of the model classes of the parameters layer with the
// model factory (model/core/model_factory.h). Classes do not register
// themselves: the program's start-up, and every test binary that creates
// these classes by type id, calls RegisterParamsClasses once before the
// object cache reads a model. Calling it again registers the same classes
// again (harmless).
//
// Threads: start-up, main thread.
#pragma once

namespace kuvo {

// Registers, by object type id: 9 QualityIndicator -> TDQI, 11 GlobalParameter
// -> TGlobalParam.
void RegisterParamsClasses();

}  // namespace kuvo
