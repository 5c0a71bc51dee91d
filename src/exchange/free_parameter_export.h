// The free-parameter package: a request for values of a plan's free
// parameters (those without a formula), written as a small JSON document
// into a zip exchange file (kind qvx when saved, qvp for an upload), with the
// request form's grid as toolkit-free logic.
//
// Package JSON, compact, keys in this order: "objectClass" (26),
// "@objectType" ("FreeParametersPackage"), "uuid", "planName", "planUUID",
// "comment", "freeParameters" (the selected parameters in list order, each
// "name", "value", "minAllowed", "maxAllowed" (null when not set),
// "standardDeviation" (whole percent), "comment").
//
// Exchange file: a zip container (foundation/zip_container.h) whose
// manifest has Version 1, holding the entry "data\{GUID}.json" (the
// package's GUID) and "contents.xml". Saving over an existing file replaces
// it entirely; the new file is written beside it first, so a failure leaves
// the old one as it was.
//
// The package's text may carry plan data: the debug log gets its size and
// GUID only.
//
// The plan's own parameters are never changed: the request edits copies.
// Ownership is as each class says; nothing here keeps a plan beyond a call.
//
// Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/guid.h"

namespace kuvo {

class TJSONObjectSOAdapter;
class TKuvoObject;
class TMemoryStream;
class TObjectParameter;
class TStream;

inline constexpr int32_t kFreeParametersPackageClass = 26;
inline constexpr const char* kFreeParametersPackageTypeName = "FreeParametersPackage";
inline constexpr const char* kFreeParameterExchangeExtension = ".qvx";
inline constexpr const char* kFreeParameterUploadExtension = ".qvp";
inline constexpr const char* kExportParametersToTresolIid = "{3EBA7E98-5FFB-49E1-ACD8-2A9BCBCF2E0E}";

// One parameter of the request: a copy without formula, and whether it is asked for.
class TFreeParameterDAO {
 public:
  // A parameter named "no-name", selected.
  TFreeParameterDAO();
  ~TFreeParameterDAO();
  TFreeParameterDAO(const TFreeParameterDAO&) = delete;
  TFreeParameterDAO& operator=(const TFreeParameterDAO&) = delete;

  // Copies everything of the parameter except its formula.
  void Assign(const TObjectParameter& parameter);
  std::unique_ptr<TFreeParameterDAO> Clone() const;
  void WriteToJSON(TJSONObjectSOAdapter& target) const;

  TObjectParameter& Parameter() { return *parameter_; }
  const TObjectParameter& Parameter() const { return *parameter_; }
  bool Selected = true;

 private:
  std::unique_ptr<TObjectParameter> parameter_;
};

class TFreeParameterDAOs {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TFreeParameterDAO* Item(int32_t index) const;
  void Add(std::unique_ptr<TFreeParameterDAO> item) { items_.push_back(std::move(item)); }
  void Clear() { items_.clear(); }
  int32_t CountSelected() const;
  // The "freeParameters" array of the selected items.
  void WriteToJSON(TJSONObjectSOAdapter& target) const;

 private:
  std::vector<std::unique_ptr<TFreeParameterDAO>> items_;
};

class TPackage {
 public:
  // A new GUID.
  TPackage();
  TGUID Uuid;
  std::string Comment;
  TFreeParameterDAOs Parameters;
  const TKuvoObject* Plan = nullptr;  // not owned

  // Clones of all items of the list, selected or not.
  void SetParameters(const TFreeParameterDAOs& list);
  void WriteToJSON(TJSONObjectSOAdapter& target) const;
  std::unique_ptr<TJSONObjectSOAdapter> ToJSON() const;
  // The compact JSON text.
  std::string ToJSONText() const;
  static int32_t GetObjectClass() { return kFreeParametersPackageClass; }
  static std::string GetObjectTypeName() { return kFreeParametersPackageTypeName; }
};

class TExportParametersToFile {
 public:
  // Writes the exchange file, replacing an existing one.
  void WriteFile(const std::string& file_name, const TPackage& package);
  // The exchange file written to a new temporary ".qvp" file, as bytes.
  std::unique_ptr<TMemoryStream> WriteToStream(const TPackage& package);
};

// The request form's grid: row 0 the heading, row r the parameter r - 1;
// columns: selection ("X"), name, default, min, max, standard deviation,
// comment. Logical cells select, comment cells are edited.
class TParameterRequestGrid {
 public:
  enum TCellType : uint8_t { ctpText, ctpFixedText, ctpLogical };
  static constexpr int32_t ColumnCount = 7;

  // The parameters are not owned and must outlive the grid.
  void Init(std::string plan_name, TFreeParameterDAOs* parameters);
  const std::string& PlanName() const { return plan_name_; }
  int32_t RowCount() const;
  int32_t DataRowCount() const;
  // Numbers in the settings' precision format.
  std::string GetCellText(int32_t column, int32_t row) const;
  TCellType GetCellType(int32_t column, int32_t row) const;
  // A comment takes the trimmed text; a selection cell toggles. True when
  // the change is taken.
  bool ChangeCell(int32_t column, int32_t row, const std::string& value);
  // "Send request" is enabled while a parameter is selected.
  bool SendEnabled() const;

 private:
  TFreeParameterDAO* RowItem(int32_t row) const;

  std::string plan_name_;
  TFreeParameterDAOs* parameters_ = nullptr;
};

// Takes the exchange file of an upload (kind 0, then the stream).
class IParameterUploadTarget {
 public:
  virtual ~IParameterUploadTarget() = default;
  virtual void Upload(int32_t kind, TStream& stream) = 0;
};

class IExportParametersToTresol {
 public:
  virtual ~IExportParametersToTresol() = default;
  // The whole request for a plan.
  virtual void Execute(TKuvoObject& plan) = 0;
  // The owner of the form and the save dialog (a window handle); not owned.
  virtual void SetOwnerComponent(void* owner) = 0;
  // Not owned; nil saves to a file instead.
  virtual void SetUploadTarget(IParameterUploadTarget* target) = 0;
};

class TExportParametersToTresol : public IExportParametersToTresol {
 public:
  // The request form: shows the grid and the description modally; true with
  // the description when the user sends the request.
  using TRequestForm = std::function<bool(TParameterRequestGrid& grid, std::string& description)>;
  // The save dialog ("quorvane eXchange file (*.qvx)|*.qvx", asking before
  // overwriting, in the folder for other files); true with the file name.
  // By default the program's save dialog (ExecuteSaveDialog) owned by the
  // owner component.
  using TSaveDialog = std::function<bool(std::string& file_name)>;

  TExportParametersToTresol();

  void Execute(TKuvoObject& plan) override;
  void SetOwnerComponent(void* owner) override { owner_ = owner; }
  void SetUploadTarget(IParameterUploadTarget* target) override { upload_target_ = target; }

  // One selected copy of each parameter of the plan without a formula.
  std::unique_ptr<TFreeParameterDAOs> CollectFreeParameters() const;
  void ExportPackage(const TPackage& package);

  TRequestForm RequestForm;
  TSaveDialog SaveDialog;

 private:
  void* owner_ = nullptr;
  TKuvoObject* plan_ = nullptr;
  TExportParametersToFile file_writer_;
  IParameterUploadTarget* upload_target_ = nullptr;
};

// The implementation class the program registered (by default the one
// above): a new instance each call.
using TExportParametersToTresolClass = std::function<std::unique_ptr<IExportParametersToTresol>()>;
void RegisterExportParametersToTresolClass(TExportParametersToTresolClass creator);
std::unique_ptr<IExportParametersToTresol> CreateExportParametersToTresol();

}  // namespace kuvo
