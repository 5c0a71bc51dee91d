// Relations between the parts of one product model: a connection
// (TPMConnection) holds two or more parts together and carries the working
// time needed to undo it; a precedence (TPMprecedence) says that its first
// part (source) must be removed before its second (sink).
//
// Ownership: the part tree owns its relations (TPMTree::Relations). A
// relation never frees itself: when RemovePart leaves it with fewer than two
// parts it answers true, and the tree that owns it frees it
// (TPMTree::RemovePartFromRelation), so no caller is left holding a freed
// relation. Parts are references.
//
// Forms: JSON (connections and precedences are read back), model-stream
// lines (visible and part count; the parts' pre-order positions; for
// connections name, time and comment lines) and rows of xPMRelation /
// xPMRelPart (read here, written by the savers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kuvo {

class IDataSet;
class IKuvoFileStream;
class TJSONObjectSOAdapter;
class TKuvoChangeReport;
class TProductModel;
class TPMPart;
class TPMTree;

// Relation type codes (xPMRelType; FindNextRelation kinds).
inline constexpr int32_t kRelationTypeBase = 0;
inline constexpr int32_t kRelationTypeConnection = 2;
inline constexpr int32_t kRelationTypePrecedence = 3;

// The xPMRelPart rows of one model, read once for all its relations: per
// relation number the stored part numbers in row order (a negative number
// puts its part first), and the model's parts by part id.
struct TStoredRelationParts {
  std::unordered_map<int32_t, std::vector<int32_t>> Numbers;
  std::unordered_map<int32_t, TPMPart*> Parts;
  // The rows of `model_id` in `part_rows`.
  void ReadRows(IDataSet& part_rows, int32_t model_id);
};

class TPMRelation {
 public:
  // Belongs to `tree` but joins its list only through TPMTree::AdoptRelation;
  // marks the model's disassembly outdated.
  TPMRelation(int32_t id, TPMTree* tree);
  // Leaves the tree's relation list when it is still there.
  virtual ~TPMRelation();
  TPMRelation(const TPMRelation&) = delete;
  TPMRelation& operator=(const TPMRelation&) = delete;

  TPMTree* GetTree() const { return FTree; }
  TProductModel* GetProductModel() const;
  int32_t GetRelationID() const { return FRelationID; }
  void SetRelationID(int32_t id) { FRelationID = id; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  int32_t GetPartCount() const { return static_cast<int32_t>(FParts.size()); }
  // Nil outside 0 .. count-1.
  TPMPart* GetPart(int32_t index) const;
  // Appends unless nil or present.
  void AddPart(TPMPart* part);
  bool HasPart(const TPMPart* part) const;
  void ClearParts() { FParts.clear(); }
  // Takes the part out; true when fewer than two parts remain (the owner of
  // the relation must then free it).
  bool RemovePart(const TPMPart* part);
  bool IsComplete() const { return FParts.size() >= 2; }

  // A new relation of the same class with the given id in `tree`.
  virtual std::unique_ptr<TPMRelation> NewFor(int32_t id, TPMTree* tree) const = 0;
  virtual int32_t GetRelationType() const { return kRelationTypeBase; }
  virtual std::string GetName(const TPMPart* relative_to) const = 0;
  // Visible, id, and the parts mapped by part id into this relation's tree.
  virtual void Assign(const TPMRelation& source);
  virtual void CompareTo(const TPMRelation& other, TKuvoChangeReport& report) const {}
  virtual void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
  virtual void ReadFromJSON(TJSONObjectSOAdapter& adapter);
  // `parts`: the tree's parts in pre-order.
  virtual void ReadFromStream(IKuvoFileStream& stream, const std::vector<TPMPart*>& parts);
  virtual void WriteToStream(IKuvoFileStream& stream) const;
  // Visible and id from the relation row; the parts from the model's stored
  // relation parts of this relation (negative part numbers go first).
  virtual void ReadFromDataSet(IDataSet& relation_row, const TStoredRelationParts& stored);

 protected:
  friend class TPMTree;

  TPMTree* FTree;
  std::vector<TPMPart*> FParts;
  // In its tree's relation list (the tree sets it).
  bool FListed = false;
  int32_t FRelationID;
  bool FVisible = false;
};

class TPMConnection : public TPMRelation {
 public:
  TPMConnection(int32_t id, TPMTree* tree) : TPMRelation(id, tree) {}
  std::unique_ptr<TPMRelation> NewFor(int32_t id, TPMTree* tree) const override;
  int32_t GetRelationType() const override { return kRelationTypeConnection; }
  std::string GetName(const TPMPart* relative_to) const override { return FName; }
  const std::string& GetName() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  double GetWorkingTime() const { return FWorkingTime; }
  void SetWorkingTime(double minutes) { FWorkingTime = minutes; }
  const std::string& GetComment() const { return FComment; }
  // Stored without trailing blanks and line breaks.
  void SetComment(const std::string& text);
  int32_t GetDisassemblingStepField() const { return FDisassemblingStep; }
  // The step after bringing the model's disassembly up to date.
  int32_t GetDisassemblingStep() const;
  void SetDisassemblingStep(int32_t step) { FDisassemblingStep = step; }
  bool GetPrecedenceIncluded() const { return FPrecedenceIncluded; }
  void SetPrecedenceIncluded(bool value) { FPrecedenceIncluded = value; }
  // Working time × the model's hourly rate (7.5 without model) / 60.
  double GetCost() const;

  void Assign(const TPMRelation& source) override;
  void CompareTo(const TPMRelation& other, TKuvoChangeReport& report) const override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void ReadFromStream(IKuvoFileStream& stream, const std::vector<TPMPart*>& parts) override;
  void WriteToStream(IKuvoFileStream& stream) const override;
  void ReadFromDataSet(IDataSet& relation_row, const TStoredRelationParts& stored) override;

 private:
  std::string FName;
  double FWorkingTime = 0;
  std::string FComment;
  int32_t FDisassemblingStep = 0;
  bool FPrecedenceIncluded = false;
};

class TPMprecedence : public TPMRelation {
 public:
  TPMprecedence(int32_t id, TPMTree* tree) : TPMRelation(id, tree) {}
  std::unique_ptr<TPMRelation> NewFor(int32_t id, TPMTree* tree) const override;
  int32_t GetRelationType() const override { return kRelationTypePrecedence; }
  // The caption of the part other than `relative_to`.
  std::string GetName(const TPMPart* relative_to) const override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const override;
  // "source" and "sink" must be integer texts: EConvertError otherwise.
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
};

// Connections before precedences; then the parts position by position
// (a prefix first), differing parts by their pre-order positions.
int CompareRelations(const TPMRelation* a, const TPMRelation* b);

}  // namespace kuvo
