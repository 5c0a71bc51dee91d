#include "exchange/free_parameter_export.h"

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/strings.h"
#include "foundation/temp_files.h"
#include "foundation/zip_container.h"
#include "model/core/kuvo_object.h"
#include "model/params/object_parameter.h"
#include "model/params/parametrized_object.h"
#include "ui/common/ui_helpers.h"

namespace kuvo {

namespace {

constexpr const char* kPackageEntryFolder = "data\\";
constexpr int32_t kPackageManifestVersion = 1;

TExportParametersToTresolClass& RegisteredClass() {
  static TExportParametersToTresolClass creator = [] { return std::make_unique<TExportParametersToTresol>(); };
  return creator;
}

void SetBound(TJSONObjectSOAdapter& target, const char* key, double value) {
  if (value == kParamValueNotSet)
    target.SetNull(key);
  else
    target.SetDouble(key, value);
}

}  // namespace

// ---------------------------------------------------------------- parameters

TFreeParameterDAO::TFreeParameterDAO() : parameter_(std::make_unique<TObjectParameter>("no-name")) {}

TFreeParameterDAO::~TFreeParameterDAO() = default;

void TFreeParameterDAO::Assign(const TObjectParameter& parameter) {
  parameter_->AssignFrom(parameter, nullptr, nullptr, true);
}

std::unique_ptr<TFreeParameterDAO> TFreeParameterDAO::Clone() const {
  auto copy = std::make_unique<TFreeParameterDAO>();
  copy->Assign(*parameter_);
  copy->Selected = Selected;
  return copy;
}

void TFreeParameterDAO::WriteToJSON(TJSONObjectSOAdapter& target) const {
  target.SetString("name", parameter_->GetName());
  target.SetDouble("value", parameter_->GetValue());
  SetBound(target, "minAllowed", parameter_->GetMin());
  SetBound(target, "maxAllowed", parameter_->GetMax());
  target.SetInteger("standardDeviation", parameter_->GetStandardDeviation());
  target.SetString("comment", parameter_->GetComment());
}

TFreeParameterDAO* TFreeParameterDAOs::Item(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int32_t TFreeParameterDAOs::CountSelected() const {
  int32_t count = 0;
  for (const auto& item : items_) count += item->Selected ? 1 : 0;
  return count;
}

void TFreeParameterDAOs::WriteToJSON(TJSONObjectSOAdapter& target) const {
  TJSONArraySOAdapter* array = target.AddArray("freeParameters");
  for (const auto& item : items_)
    if (item->Selected) item->WriteToJSON(*array->AddObject());
}

// ---------------------------------------------------------------- the package

TPackage::TPackage() : Uuid(NewGuid()) {}

void TPackage::SetParameters(const TFreeParameterDAOs& list) {
  Parameters.Clear();
  for (int32_t i = 0; i < list.Count(); ++i) Parameters.Add(list.Item(i)->Clone());
}

void TPackage::WriteToJSON(TJSONObjectSOAdapter& target) const {
  target.SetInteger("objectClass", GetObjectClass());
  target.SetString("@objectType", GetObjectTypeName());
  target.SetGuid("uuid", Uuid);
  target.SetString("planName", Plan != nullptr ? Plan->GetName() : std::string());
  target.SetGuid("planUUID", Plan != nullptr ? Plan->GetGuid() : TGUID{});
  target.SetString("comment", Comment);
  Parameters.WriteToJSON(target);
}

std::unique_ptr<TJSONObjectSOAdapter> TPackage::ToJSON() const {
  auto json = TJSONObjectSOAdapter::Create();
  WriteToJSON(*json);
  return json;
}

std::string TPackage::ToJSONText() const { return ToJSON()->AsJSON(); }

// ---------------------------------------------------------------- the exchange file

void TExportParametersToFile::WriteFile(const std::string& file_name, const TPackage& package) {
  // Written beside, then put in place: the old file stays whole until the
  // new one is complete, and nothing of it is kept afterwards.
  const std::string written = TTempFileManager::Instance().GetTempFileName(GetFileExt(file_name));
  {
    TZipFileContainer container(written);
    container.Contents().Version = kPackageManifestVersion;
    container.Contents().Filename = GetFileName(file_name);
    container.Contents().DataType = UpperCaseStr(UndottedFileExt(GetFileExt(file_name)));
    container.EnsureOpen();
    container.CheckOpen();
    container.AddText(package.ToJSONText(), std::string(kPackageEntryFolder) + GuidToStr(package.Uuid) + ".json");
    container.CreateNew();
    container.Close();
  }
  CopyFileOver(written, file_name);
  DeleteFileIfExists(written);
}

std::unique_ptr<TMemoryStream> TExportParametersToFile::WriteToStream(const TPackage& package) {
  const std::string file_name = TTempFileManager::Instance().GetTempFileName(kFreeParameterUploadExtension);
  WriteFile(file_name, package);
  auto stream = std::make_unique<TMemoryStream>();
  stream->LoadFromFile(ToNativePath(file_name));
  return stream;
}

// ---------------------------------------------------------------- the request grid

void TParameterRequestGrid::Init(std::string plan_name, TFreeParameterDAOs* parameters) {
  plan_name_ = std::move(plan_name);
  parameters_ = parameters;
}

int32_t TParameterRequestGrid::DataRowCount() const { return parameters_ != nullptr ? parameters_->Count() : 0; }

int32_t TParameterRequestGrid::RowCount() const { return DataRowCount() + 1; }

TFreeParameterDAO* TParameterRequestGrid::RowItem(int32_t row) const {
  return row >= 1 && parameters_ != nullptr ? parameters_->Item(row - 1) : nullptr;
}

std::string TParameterRequestGrid::GetCellText(int32_t column, int32_t row) const {
  static const char* const kHeadings[ColumnCount] = {"", "Name", "Default", "Min", "Max", "StdDev", "Comment"};
  if (row == 0) return column >= 0 && column < ColumnCount ? kHeadings[column] : "";
  const TFreeParameterDAO* item = RowItem(row);
  if (item == nullptr) return {};
  const TObjectParameter& parameter = item->Parameter();
  const std::string& format = TKuvoSettings::Instance().PrecisionFmt;
  switch (column) {
    case 0:
      return item->Selected ? "X" : "";
    case 1:
      return parameter.GetName();
    case 2:
      return FormatPrecision(parameter.GetValue(), format);
    case 3:
      return parameter.HasMin() ? FormatPrecision(parameter.GetMin(), format) : "";
    case 4:
      return parameter.HasMax() ? FormatPrecision(parameter.GetMax(), format) : "";
    case 5:
      return IntToText(parameter.GetStandardDeviation()) + " %";
    case 6:
      return parameter.GetComment();
    default:
      return {};
  }
}

TParameterRequestGrid::TCellType TParameterRequestGrid::GetCellType(int32_t column, int32_t row) const {
  if (row >= 1 && column == 0) return ctpLogical;
  if (row >= 1 && column == 6) return ctpText;
  return ctpFixedText;
}

bool TParameterRequestGrid::ChangeCell(int32_t column, int32_t row, const std::string& value) {
  TFreeParameterDAO* item = RowItem(row);
  if (item == nullptr) return false;
  if (column == 6) {
    item->Parameter().SetComment(TrimWhite(value));
    return true;
  }
  if (column == 0) {
    item->Selected = !item->Selected;
    return true;
  }
  return false;
}

bool TParameterRequestGrid::SendEnabled() const { return parameters_ != nullptr && parameters_->CountSelected() > 0; }

// ---------------------------------------------------------------- the request

std::unique_ptr<TFreeParameterDAOs> TExportParametersToTresol::CollectFreeParameters() const {
  auto list = std::make_unique<TFreeParameterDAOs>();
  const auto* owner = dynamic_cast<const TParametrizedKuvoObject*>(plan_);
  if (owner == nullptr) return list;
  for (const TObjectParameter* parameter : owner->GetParameters()) {
    if (parameter == nullptr || !parameter->IsFree()) continue;
    auto item = std::make_unique<TFreeParameterDAO>();
    item->Assign(*parameter);
    list->Add(std::move(item));
  }
  return list;
}

TExportParametersToTresol::TExportParametersToTresol() {
  SaveDialog = [this](std::string& file_name) {
    return ExecuteSaveDialog(file_name, "qvx", "quorvane eXchange file (*.qvx)|*.qvx",
                             reinterpret_cast<TWindowHandle>(owner_), "", false,
                             TKuvoSettings::Instance().DirDefaultOther(), 0, true, 1);
  };
}

void TExportParametersToTresol::Execute(TKuvoObject& plan) {
  plan_ = &plan;
  const std::unique_ptr<TFreeParameterDAOs> parameters = CollectFreeParameters();
  TParameterRequestGrid grid;
  grid.Init(plan.GetName(), parameters.get());
  std::string description;
  if (!RequestForm || !RequestForm(grid, description)) return;
  TPackage package;
  package.Plan = &plan;
  package.Comment = description;
  package.SetParameters(*parameters);
  ExportPackage(package);
}

void TExportParametersToTresol::ExportPackage(const TPackage& package) {
  if (DebugLogEnabled()) {
    // The text itself carries plan data; its size and GUID identify it.
    DebugLog("Free-parameter package " + GuidToStr(package.Uuid) + ": " +
             IntToText(static_cast<int64_t>(package.ToJSONText().size())) + " bytes of JSON");
  }
  if (upload_target_ != nullptr) {
    std::unique_ptr<TMemoryStream> stream = file_writer_.WriteToStream(package);
    upload_target_->Upload(0, *stream);
    return;
  }
  std::string file_name;
  if (!SaveDialog || !SaveDialog(file_name)) return;
  file_writer_.WriteFile(file_name, package);
}

// ---------------------------------------------------------------- the factory

void RegisterExportParametersToTresolClass(TExportParametersToTresolClass creator) {
  RegisteredClass() = std::move(creator);
}

std::unique_ptr<IExportParametersToTresol> CreateExportParametersToTresol() {
  return RegisteredClass() ? RegisteredClass()() : nullptr;
}

}  // namespace kuvo
