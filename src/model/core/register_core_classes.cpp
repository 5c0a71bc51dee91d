#include "model/core/register_core_classes.h"

#include "model/core/citation.h"
#include "model/core/project.h"
#include "model/core/user.h"

namespace kuvo {

void RegisterCoreClasses() {
  RegisterUserClasses();
  RegisterProjectClasses();
  RegisterCitationClasses();
}

}  // namespace kuvo
