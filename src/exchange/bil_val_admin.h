// The balance-value text export definitions kept by the window
// administrator: registered at start-up, loaded from the settings when the
// administrator is created, and reached by those who export balances or
// offer the definitions (the review frame searches through them).
//
// Threads: the main thread only.
#pragma once

namespace kuvo {

class TKuvoBilValTextExportList;

// Lets the window administrator make and load the definitions when it
// starts (ui/plan/win_admin.h). A definition file that cannot be read is
// reported and skipped; the administrator starts in any case.
void RegisterBilValDefinitionsWithWinAdmin();
// The administrator's definitions; nil while no administrator exists or it
// was created without them.
TKuvoBilValTextExportList* GetWinAdminBilValDefinitions();

}  // namespace kuvo
