// The database fill's loaders of the process layer: the cost objects of
// flows, everything a process holds besides its own row, and the manual and
// extended allocations (model/cache/cache_fill.h). RegisterProcessClasses
// registers them.
#pragma once

namespace kuvo {

class TDatabaseInfoBase;
class TProcess;

void RegisterProcessFillLoaders();

// Reads everything the process holds besides its own row (parameters,
// exchanges and their comments, LCWT entries, machine and personnel cost
// rows, dynamic flow specifications and quotes) from its rows in `store`,
// in place of what it held, as the fill reads them (a historic copy reads
// them from a store as it was after a transaction). The parameter named by
// the process's LCWE alias is kept bound.
void ReadProcessDetails(TProcess& process, TDatabaseInfoBase& store);

}  // namespace kuvo
