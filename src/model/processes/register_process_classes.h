// Registers what the processes library gives the layers below it: the
// factory through which a flow makes its cost object by kind (flow costs,
// machine costs, personnel costs; flow_lcc.h). Call once at program start
// (and in tests); a second call changes nothing.
#pragma once

namespace kuvo {

void RegisterProcessClasses();

}  // namespace kuvo
