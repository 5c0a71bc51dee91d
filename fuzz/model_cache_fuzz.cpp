// A whole model file read into the process-wide object cache, as the engine
// loads a model: the database lines, the folder section, the object section
// with every model class creating itself from its lines (plans and product
// models included), the balance sections and the scenario environments.
// Property: nothing but the system's own errors.
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/service_slot.h"
#include "fuzz_common.h"
#include "model/cache/obj_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "model/product/register_product_classes.h"
#include "model/scenarios/scenario_cache.h"

using namespace kuvo;

namespace {

// The process-wide cache without a documentation store.
class TFuzzObjCache : public TObjCache {
 public:
  std::string GetXmlDocumentation(TKuvoObject*) override { return {}; }
  void StoreXmlDocumentationByGuid(int32_t, const TGUID&, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareFuzzEnvironment();
  static const bool registered = [] {
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterPlanClasses();
    RegisterScenarioClasses();
    RegisterProductClasses();
    return true;
  }();
  (void)registered;

  TMemoryStream memory(fuzz::Bytes(data, size));
  TFuzzObjCache cache;
  TScopedService<IObjectCache> installed(ObjectCacheSlot(), &cache);
  TKuvoFileStreamOptions options;
  options.Password = std::string(SkipPasswordCheckMarker);
  options.Version = std::numeric_limits<int32_t>::max();
  try {
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "fuzz.zrm", options);
    stream->SetMaxLineLength(1 << 20);
    cache.LoadFromStream(*stream);
  } catch (const Exception&) {
    // A clear error of the system's own: fine.
  }
  return 0;
}
