#include "exchange/zrm_export.h"

#include <algorithm>
#include <array>

#include "foundation/busy_cursor.h"
#include "foundation/byte_stream.h"
#include "foundation/char_classes.h"
#include "foundation/date_text.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/model_file_password.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/strings.h"
#include "foundation/temp_files.h"
#include "foundation/utf.h"
#include "foundation/zip_container.h"
#include "model/cache/obj_cache.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/object_type.h"
#include "model/product/pm_part.h"
#include "model/product/product_model.h"

namespace kuvo {

namespace {

constexpr std::array<int32_t, 2> kAlwaysWrittenTypes = {Ord(TObjectType::QualityIndicator) * kTypeIdFactor,
                                                        Ord(TObjectType::Interpretation) * kTypeIdFactor};

TModelExportForm& ExportFormSlot() {
  static TModelExportForm form;
  return form;
}

TObjCache& RequireObjCache() {
  auto* cache = dynamic_cast<TObjCache*>(GetObjectCache());
  if (cache == nullptr) throw EInvalidOperation("The model export needs the process-wide object cache");
  return *cache;
}

std::string FillFormat(std::string format, const std::string& value) {
  const size_t at = format.find("%s");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

// While a product model is written: parts write some references as -1, and
// the plans whose options are unchecked are taken out. Everything comes back
// when the guard ends, also when writing failed.
class TProductModelExportScope {
 public:
  TProductModelExportScope(TKuvoObject* model, bool use_phase, bool recycling)
      : model_(dynamic_cast<TProductModel*>(model)) {
    if (model_ == nullptr) return;
    SetExportingProductModel(true);
    use_phase_plan_ = model_->GetUsePhasePlan();
    disassembly_plan_ = model_->GetDisassemblyPlan();
    if (!use_phase) model_->SetUsePhasePlan(nullptr);
    if (!recycling && disassembly_plan_ != nullptr) model_->SetDisassemblingPlan(nullptr);
  }
  ~TProductModelExportScope() {
    if (model_ == nullptr) return;
    model_->SetUsePhasePlan(use_phase_plan_);
    if (model_->GetDisassemblyPlan() != disassembly_plan_) model_->SetDisassemblingPlan(disassembly_plan_);
    SetExportingProductModel(false);
  }
  TProductModelExportScope(const TProductModelExportScope&) = delete;
  TProductModelExportScope& operator=(const TProductModelExportScope&) = delete;

 private:
  TProductModel* model_;
  TBasicPlan* use_phase_plan_ = nullptr;
  TBasicPlan* disassembly_plan_ = nullptr;
};

}  // namespace

TZRMExport::TZRMExport(IModelExportDialogs* dialogs) : options_(dialogs) {}

TZRMExport::~TZRMExport() = default;

bool TZRMExport::CanExport(const TKuvoObject* object) { return object != nullptr && object->SupportsScenarios(); }

void TZRMExport::Prepare(TKuvoObject& model) {
  const TCursorGuard cursor = BusyCursor();
  model_ = &model;
  options_.SetPassword(GetModelFilePassword());
  BuildOptionsTree();
  CollectUsedQuantities();
}

// ---------------------------------------------------------------- the target

std::string TZRMExport::SuggestedFileName() const {
  const std::string raw = (model_ != nullptr ? model_->GetDisplayName() : std::string()) + " " + TodayFileStamp();
  std::string name;
  for (size_t pos = 0; pos < raw.size();) {
    const size_t start = pos;
    const char32_t ch = NextCodePoint(raw, pos);
    // Characters beyond the basic plane stay as they are.
    if (ch == U' ' || ch == U'_' || ch > 0xFFFF || IsUnicodeLetterOrDigit(ch))
      name.append(raw, start, pos - start);
    else
      name += '_';
  }
  return CombinePath(TKuvoSettings::Instance().DirDefaultZRM(), name + kZRMXExtension);
}

void TZRMExport::SetTargetFileName(const std::string& file_name) {
  target_file_name_ = file_name;
  if (!file_name.empty() && !EndsWithStr(kZRMXExtension, file_name, true)) target_file_name_ += kZRMXExtension;
}

std::string TZRMExport::ModelEntryName(const std::string& target_file_name) {
  std::string name = GetFileName(target_file_name);
  if (EndsWithStr(kZRMXExtension, name, true))
    name.resize(name.size() - 4);
  else
    name += '.';
  return std::string(kZRMXModelFolder) + name + "zrm";
}

std::string TZRMExport::OverwriteQuestion() const { return FillFormat(kOverwriteQuestionFormat, target_file_name_); }

bool TZRMExport::ChooseTarget() {
  std::string file_name = SuggestedFileName();
  IModelExportDialogs* dialogs = options_.Dialogs();
  if (dialogs == nullptr || !dialogs->ChooseTargetFile(file_name)) return false;
  SetTargetFileName(file_name);
  return true;
}

bool TZRMExport::Start() {
  if (target_file_name_.empty()) ChooseTarget();
  if (target_file_name_.empty()) return false;
  return !FileExistsLong(target_file_name_) || AskConfirmation(OverwriteQuestion(), MB_ICONQUESTION, MB_DEFBUTTON1) == IDYES;
}

// ---------------------------------------------------------------- writing

void TZRMExport::WriteModelFile(const std::string& file_name) {
  if (model_ == nullptr) throw EInvalidOperation("No model to export");
  TObjCache& cache = RequireObjCache();
  TKuvoFileStreamOptions stream_options;
  stream_options.Language = cache.GetDatabaseLanguageCode();
  stream_options.Password = options_.Password();
  stream_options.Version = kKuvoStreamVersion;
  stream_options.Compressed = true;
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(file_name, fmCreate, stream_options);
  {
    const TProductModelExportScope scope(model_, options_.IsOptionChecked(kOptUsePhase, kOptProductModel),
                                         options_.IsOptionChecked(kOptRecycling, kOptProductModel));
    WriteObjects(*stream);
  }
  const bool report_exists = !options_.ReportFileName().empty() && FileExistsLong(options_.ReportFileName());
  stream->WriteLine(options_.OptionLine(report_exists));
  for (const TKuvoObject* object : options_.BlackBoxObjects())
    stream->WriteLine(IntToText(object->GetSTypeId()) + "," + IntToText(object->GetId()));
  stream->WriteLine(IntToText(kJustElementaryFlowsLineCode) + "," +
                    (options_.IsOptionChecked(kOptJustElementaryFlows, kOptOptions) ? "1" : "0"));
  stream->Close();
}

void TZRMExport::WriteObjects(TKuvoFileStream& stream) {
  // Plans stand in the stream after the plans they use, as a reader that
  // builds each plan's network at once needs them: the dependency walk
  // places an object before what it references within the same kind, so
  // the used plans are handed over first.
  // Product models that the model's end-of-life placeholders draw on go
  // along, or the exported model would calculate without them.
  TKuvoObjectList objects;
  objects.SetSorted(false);
  std::vector<TKuvoObject*> plans = PlansBottomUp(*model_);
  const std::vector<TKuvoObject*> product_models = LinkedProductModels(*model_, plans);
  for (TKuvoObject* product_model : product_models)
    for (TKuvoObject* plan : PlansBottomUp(*product_model))
      if (plan != model_ && std::find(plans.begin(), plans.end(), plan) == plans.end()) plans.push_back(plan);
  for (TKuvoObject* plan : plans) objects.Add(plan);
  for (TKuvoObject* product_model : product_models) objects.Add(product_model);
  objects.Add(model_);
  TKuvoObjectList excluded;
  for (TKuvoObject* quantity : options_.ExcludedQuantities()) excluded.Add(quantity);
  RequireObjCache().WriteObjectsToStream(stream, objects, kAlwaysWrittenTypes, &excluded, model_);
}

void TZRMExport::PackZRMX(const std::string& model_file_name) {
  const std::string container_file = TTempFileManager::Instance().GetTempFileName(".tmp");
  {
    TZipFileContainer container(container_file);
    container.EnsureOpen();
    if (!container.IsOpen()) throw EFCreateError("Cannot create file \"" + container_file + "\"");
    TFileContents& contents = container.Contents();
    contents.Caption = kZRMXCaption;
    contents.DataType = kZRMXDataType;
    contents.Version = kKuvoStreamVersion;
    contents.SpVersion = ServicePackNumber;

    {
      TFileStream model(ToNativePath(model_file_name), fmOpenRead);
      container.AddStream(model, ModelEntryName(target_file_name_));
    }
    for (const std::string& dashboard : options_.CheckedDashboards()) {
      TFileStream file(ToNativePath(dashboard), fmOpenRead);
      container.AddStream(file, std::string(kZRMXDashboardFolder) + GetFileName(dashboard));
    }
    container.CreateNew();
    container.Close();
  }
  if (!FileExistsLong(container_file)) return;
  // The old target stays as it was until the new one is complete beside it.
  if (FileExistsLong(target_file_name_)) SetFileAttrLong(target_file_name_, 0);
  CopyFileOver(container_file, target_file_name_);
  SetFileAttrLong(container_file, 0);
  SetFileAttrLong(target_file_name_, faReadOnly);
}

bool TZRMExport::Export() {
  const TCursorGuard cursor = BusyCursor();
  const std::string model_file = TTempFileManager::Instance().GetTempFileName(".tmp");
  if (FileExistsLong(model_file)) SetFileAttrLong(model_file, 0);
  try {
    WriteModelFile(model_file);
    PackZRMX(model_file);
  } catch (const EStreamError& error) {
    ShowErrorMessage(error.what());
    return false;
  }
  ShowInfoMessage(FillFormat(kExportSucceededFormat, target_file_name_));
  return true;
}

// ---------------------------------------------------------------- the window

TModelExportForm RegisterModelExportForm(TModelExportForm form) {
  TModelExportForm previous = std::move(ExportFormSlot());
  ExportFormSlot() = std::move(form);
  return previous;
}

void ShowModelExportDialog(TKuvoObject* object) {
  if (!TZRMExport::CanExport(object)) return;
  const TModelExportForm& form = ExportFormSlot();
  if (!form) return;
  TZRMExport exporter;
  exporter.Prepare(*object);
  if (form(exporter)) exporter.Export();
}

}  // namespace kuvo
