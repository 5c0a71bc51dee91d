// What a copy rebuilt from the history tables carries besides its data: the
// transaction data of the history row it was read from, the transaction it
// was asked for, whether it is a stub, the folder it belonged to then, and
// the objects made while rebuilding it. And the references a historic copy
// names as needing to exist before it can be restored.
//
// Transaction data is shared (std::shared_ptr): a copy's data and the data
// handed out by GetTransactionData are the same object until someone clones
// it. A historic object owns its self-created objects and frees them with
// itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/guid.h"
#include "model/core/object_type.h"

namespace kuvo {

// One history row's description: "history_transaction", "history_date",
// "history_id" and "history_action". TransactionNr -1 means: before every
// recorded transaction. User is carried along; the history side never fills
// it.
class TTransactionData {
 public:
  std::shared_ptr<TTransactionData> Clone() const { return std::make_shared<TTransactionData>(*this); }

  TDateTime GetDate() const { return FDate; }
  int32_t GetID() const { return FID; }
  int32_t GetTransactionNr() const { return FTransactionNr; }
  const std::string& GetUser() const { return FUser; }
  const std::string& GetOperation() const { return FOperation; }
  void SetDate(TDateTime aDate) { FDate = aDate; }
  void SetID(int32_t aID) { FID = aID; }
  void SetTransactionNr(int32_t aNr) { FTransactionNr = aNr; }
  void SetUser(std::string aUser) { FUser = std::move(aUser); }
  void SetOperation(std::string aOperation) { FOperation = std::move(aOperation); }

 private:
  TDateTime FDate = 0;
  int32_t FTransactionNr = 0;
  int32_t FID = 0;
  std::string FUser;
  std::string FOperation;
};

using ITransactionData = std::shared_ptr<TTransactionData>;

// Implemented by every copy rebuilt from the history; other parts of the
// system recognise a historic copy by asking for this interface.
class IHistoricObject {
 public:
  static constexpr std::string_view Iid = "{07E7DF9F-10D4-4113-B7FA-ABC53F413744}";
  virtual ~IHistoricObject() = default;
  virtual ITransactionData GetTransactionData() const = 0;
  virtual void SetTransactionData(ITransactionData aData) = 0;
  virtual void SetHistoricTypeGUID(const TGUID& aGuid) = 0;
  virtual TGUID GetHistoricTypeGUID() const = 0;
  virtual int32_t GetDesiredTransactionNr() const = 0;
  virtual void SetDesiredTransactionNr(int32_t aNr) = 0;
  virtual void SetHistoricIsStub(bool aStub) = 0;
  virtual bool GetHistoricIsStub() const = 0;
  // Takes the object over; it lives as long as the historic object.
  virtual void AddSelfCreatedObject(std::shared_ptr<void> aObject) = 0;
};

class THistoricObject : public IHistoricObject {
 public:
  ITransactionData GetTransactionData() const override { return FTransactionData; }
  void SetTransactionData(ITransactionData aData) override { FTransactionData = std::move(aData); }
  void SetHistoricTypeGUID(const TGUID& aGuid) override { FHistoricTypeGUID = aGuid; }
  TGUID GetHistoricTypeGUID() const override { return FHistoricTypeGUID; }
  int32_t GetDesiredTransactionNr() const override { return FDesiredTransactionNr; }
  void SetDesiredTransactionNr(int32_t aNr) override { FDesiredTransactionNr = aNr; }
  void SetHistoricIsStub(bool aStub) override { FHistoricIsStub = aStub; }
  bool GetHistoricIsStub() const override { return FHistoricIsStub; }
  void AddSelfCreatedObject(std::shared_ptr<void> aObject) override {
    FSelfCreatedObjects.push_back(std::move(aObject));
  }
  size_t SelfCreatedObjectCount() const { return FSelfCreatedObjects.size(); }

 private:
  TGUID FHistoricTypeGUID;
  ITransactionData FTransactionData;
  int32_t FDesiredTransactionNr = 0;
  bool FHistoricIsStub = false;
  std::vector<std::shared_ptr<void>> FSelfCreatedObjects;
};

// ---------------------------------------------------------------- references

enum class TMinimalRequiredState : uint8_t { AsStub = 0, AsCompleteObject = 1 };

// An object that must exist, in at least that state, before a historic copy
// can be restored.
struct TReference {
  TGUID RefGUID;
  TObjectType ObjectType = TObjectType::Unknown;
  TMinimalRequiredState RequiredState = TMinimalRequiredState::AsStub;

  friend bool operator==(const TReference&, const TReference&) = default;
};

using TReferenceList = std::vector<TReference>;

// A historic copy that can name what must exist before it is restored.
class IRevertable {
 public:
  virtual ~IRevertable() = default;
  virtual void AddMinimalRequiredReferences(TReferenceList& aList) const = 0;
};

TReference MakeReference(const TGUID& aGUID, TObjectType aObjectType, TMinimalRequiredState aRequiredState);
// Appends the reference unless an equal one is listed already.
void AddUniqueReference(TReferenceList& aList, const TGUID& aGUID, TObjectType aObjectType,
                        TMinimalRequiredState aRequiredState);

}  // namespace kuvo
