#include "exchange/bil_val_admin.h"

#include <memory>

#include "exchange/bil_val_text_export.h"
#include "ui/plan/win_admin.h"

namespace kuvo {

namespace {

class TBilValDefinitionsPart : public IWinAdminPart {
 public:
  TBilValDefinitionsPart() {
    // The administrator listens to no change of the definitions.
    List.OnChange = [](TKuvoBilValTextExportList&) {};
    List.LoadFromSettings();
  }
  TKuvoBilValTextExportList List;
};

}  // namespace

void RegisterBilValDefinitionsWithWinAdmin() {
  RegisterWinAdminPart([]() -> std::unique_ptr<IWinAdminPart> { return std::make_unique<TBilValDefinitionsPart>(); });
}

TKuvoBilValTextExportList* GetWinAdminBilValDefinitions() {
  if (!TWinAdmin::HasInstance()) return nullptr;
  auto* part = dynamic_cast<TBilValDefinitionsPart*>(TWinAdmin::GetInstance().Part());
  return part != nullptr ? &part->List : nullptr;
}

}  // namespace kuvo
