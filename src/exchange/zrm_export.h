// The model-file export (`TfmZRMExport` without its window): prepares the
// option tree for a model object (a plan, a process or a product model),
// writes the model text stream the calculation engine reads, with the export
// options block after the objects, and packs it with the chosen dashboards
// into a ZRMX container.
//
// The ZRMX container (a zip container of foundation/zip_container.h, under
// the container password):
//   "ZRM\<name>.zrm"   the model text stream, <name> the target's name
//                      without its ".zrmx";
//   "DSB\<file name>"  one entry per checked dashboard, byte for byte;
//   "contents.xml"     the manifest, unencrypted: Caption "ZRMX file",
//                      DataType "ZRMX", Version the stream's version,
//                      SpVersion the stream header's service-pack number.
//
// The model text stream: version 6115, compressed, with the model-file
// password (foundation/model_file_password.h) unless the user sets another
// one, in the database language of the object cache: the objects (the model
// with everything it references, all quality indicators and
// interpretations, the built-in references; quantities in state 6 left out;
// the model named on the count line), then the options block:
//   S,V,D,F,N      start view, view flags, disassembling groups, forms
//                  settings, number of black-box objects (export_options.h);
//   T,I            N lines: short type id and id of each black-box object;
//   2916,E         E "1" when "Just elementary flows" is checked.
//
// Writing a product model sets ExportingProductModel, and takes the use-phase
// plan out while "Use phase" is unchecked and the disassembly plan while
// "Recycling" is; both come back and the flag is cleared on every path.
//
// The target always ends in ".zrmx" (appended when the chosen name has
// another ending). The container is written to a temporary file first and
// copied beside the target, then renamed over it: a failed export leaves an
// existing target as it was. The new target is made read-only.
//
// Threads: the model's one thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/export_options.h"

namespace kuvo {

class TKuvoFileStream;
class TKuvoObject;
class TObjCache;

inline constexpr const char* kZRMXExtension = ".zrmx";
inline constexpr const char* kZRMXCaption = "ZRMX file";
inline constexpr const char* kZRMXDataType = "ZRMX";
inline constexpr const char* kZRMXModelFolder = "ZRM\\";
inline constexpr const char* kZRMXDashboardFolder = "DSB\\";
// The line code of the elementary-flows flag after the black-box lines.
inline constexpr int32_t kJustElementaryFlowsLineCode = 2916;
inline constexpr const char* kExportSucceededFormat = "The file \"%s\" was created successfully.";
inline constexpr const char* kOverwriteQuestionFormat = "The file \"%s\" already exists. Do you really want to overwrite?";

class TZRMExport {
 public:
  // The dialogs are not owned and may be nil (no chooser answers, no beep).
  explicit TZRMExport(IModelExportDialogs* dialogs = nullptr);
  virtual ~TZRMExport();
  TZRMExport(const TZRMExport&) = delete;
  TZRMExport& operator=(const TZRMExport&) = delete;

  // Whether the export dialog opens for the object: only for one that
  // supports scenarios (not for nil, a flow or a quantity).
  static bool CanExport(const TKuvoObject* object);

  // The model, its password (the model-file password setting), the option
  // tree and the quantities that cannot be left out. The model must stay in
  // the process-wide object cache (a TObjCache) while this object lives.
  void Prepare(TKuvoObject& model);
  TKuvoObject* Model() const { return model_; }
  TExportOptionTree& Options() { return options_; }
  const TExportOptionTree& Options() const { return options_; }
  const std::vector<TKuvoObject*>& UsedQuantities() const { return used_quantities_; }

  // "Mark preceding chains as black box" is offered for product models
  // only. The chain list: the model, then the related plans and processes
  // of its parts in tree order (processes of dynamic-flow types 0 and 1 left
  // out); empty for other models.
  bool CanMarkPrecedingChains() const;
  std::vector<TKuvoObject*> PrecedingChains() const;
  void MarkPrecedingChainsAsBlackBox();

  // The name the file chooser suggests: the default model folder, the
  // model's display name, a blank and today's stamp, characters other than
  // letters, digits, blanks and "_" replaced by "_", and ".zrmx".
  std::string SuggestedFileName() const;
  // Takes the chosen target; ".zrmx" is appended when the name ends
  // otherwise.
  void SetTargetFileName(const std::string& file_name);
  const std::string& TargetFileName() const { return target_file_name_; }
  // "ZRM\" and the target's name with its ".zrmx" replaced by ".zrm".
  static std::string ModelEntryName(const std::string& target_file_name);
  // The question asked before an existing target is replaced.
  std::string OverwriteQuestion() const;
  // The file chooser ("Browse"), starting with the suggested name; the
  // chosen file becomes the target. False when the user cancelled.
  bool ChooseTarget();
  // The start button: without a target the file chooser runs first (with
  // the suggested name); an existing target needs a Yes to the overwrite
  // question. True when the dialog may close with OK.
  bool Start();

  // Writes the model text stream with the options block into `file_name`.
  // Stream errors (EStreamError and descendants) pass to the caller; the
  // product model is restored on every path.
  void WriteModelFile(const std::string& file_name);
  // Packs the model text stream and the checked dashboards into a container
  // written to a temporary file, then puts it in place of the target.
  void PackZRMX(const std::string& model_file_name);
  // The export after the dialog closed with OK: the model stream into a
  // temporary file, PackZRMX, the success message. A stream error is shown
  // as an error message and ends the export (false); other errors pass.
  bool Export();

 protected:
  // Writes the objects of the model file (the step between the stream's
  // header and the options block), while a product model is prepared for
  // the export. Tests override it to fail in the middle of a write.
  virtual void WriteObjects(TKuvoFileStream& stream);

 private:
  void BuildOptionsTree();
  void BuildBlackBoxNodes(std::vector<TKuvoObject*>& export_list);
  void CollectUsedQuantities();

  TExportOptionTree options_;
  TKuvoObject* model_ = nullptr;
  std::string target_file_name_;
  std::vector<TKuvoObject*> used_quantities_;
};

// Adds to `list`, through their dependency walks, the model with everything
// it references, the built-in references, every quality indicator and
// interpretation with theirs: the objects of the export. The marks the walks
// set are the caller's to reset (TDependencyMarks).
void AddExportObjects(TObjCache& cache, TKuvoObject& model, std::vector<TKuvoObject*>& list);

// The objects shown below an object's node in the option tree: what a plan's
// process instances reference; the instances a product model names (its
// use-phase and disassembly plans).
std::vector<TKuvoObject*> SubObjectsOf(const TKuvoObject& object);

// The plans the model uses through process instances (and a product model
// through its use-phase, disassembly and parts' plans), each after the plans
// it uses; the model itself is not among them.
std::vector<TKuvoObject*> PlansBottomUp(TKuvoObject& model);

// The product models whose parts are linked to process instances of the
// model or of the plans (end-of-life placeholders and the parts numbered
// from them): their amounts enter the model's results, though nothing of the
// model references them. The model itself is not among them.
std::vector<TKuvoObject*> LinkedProductModels(const TKuvoObject& model, const std::vector<TKuvoObject*>& plans);

// The export window, when a program registers one: shows the prepared
// export modally and answers whether it closed with OK.
using TModelExportForm = std::function<bool(TZRMExport& export_)>;
TModelExportForm RegisterModelExportForm(TModelExportForm form);
// Nothing for nil or an object that does not support scenarios; otherwise
// prepares the export, shows the registered window (without one nothing is
// shown or written) and exports when it closes with OK.
void ShowModelExportDialog(TKuvoObject* object);

}  // namespace kuvo
