// Small stream model classes for the persistence tests, each with the
// generic properties its kind's property table streams:
//   TTestCitation  kind 13 (main table xLiteratur): texts 0 "Source" and
//                  1 "General comment", integer 0 "Publication type", one
//                  reference key ("Belongs to"); its own fields are described
//                  once in a field table that its JSON, row, copy and compare
//                  code walk, and one own stream line carries a factor that
//                  streams hold from 6000 on.
//   TTestQuantity  kind 5 (xGroessen): texts 0, 1, integers 0, 1, two
//                  reference keys; older streams of it carry removed properties.
//   TTestGlobalParameter  kind 11: parametrised (its header holds the version).
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>

#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "model/core/field_description.h"
#include "model/core/model_interfaces.h"
#include "model/core/stream_object.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo::test {

class TTestCitation : public TStreamKuvoObject {
 public:
  TTestCitation() { SetTypeId(Ord(TObjectType::Citation) * kTypeIdFactor); }

  std::span<const int32_t> GetFieldIds() const override { return kFieldIds; }
  std::unique_ptr<TKuvoObject> Clone() const override {
    auto copy = std::make_unique<TTestCitation>();
    copy->Assign(this);
    return copy;
  }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Citation); }
  std::string GetKindCaption() const override { return "Citation"; }

  int32_t GetStringPropertyCount() const override { return 2; }
  int32_t GetIntPropertyCount() const override { return 1; }
  int32_t GetObjectPropertyCount() const override { return 1; }
  std::string GetStringProperty(int32_t index) const override {
    if (index == 0) return source;
    if (index == 1) return comment;
    return TStreamKuvoObject::GetStringProperty(index);
  }
  void SetStringProperty(int32_t index, const std::string& text) override {
    if (index == 0)
      source = text;
    else if (index == 1)
      comment = text;
    else
      TStreamKuvoObject::SetStringProperty(index, text);
  }
  int32_t GetIntProperty(int32_t index) const override {
    return index == 0 ? publication_type : TStreamKuvoObject::GetIntProperty(index);
  }
  void SetIntProperty(int32_t index, int32_t value) override {
    if (index != 0) TStreamKuvoObject::SetIntProperty(index, value);
    publication_type = value;
  }

  // The class's own fields, described once.
  static const TFieldTable<TTestCitation>& OwnFields() {
    using F = TFieldTable<TTestCitation>;
    static const F table{
        F::Text("Source", &TTestCitation::source)
            .Column(fid::xLiteratur_xCitation)
            .Json("source")
            .Copy()
            .Compare("Source"),
        F::Integer("Publication type", &TTestCitation::publication_type)
            .Column(fid::xLiteratur_xPubType)
            .Json("publicationType")
            .Range(0, 11)
            .Copy()
            .Compare("Publication type"),
        F::Text("General comment", &TTestCitation::comment).Column(fid::xLiteratur_xKommentar).Json("comment").Copy(),
        F::Float("Factor", &TTestCitation::factor)
            .Json("factor")
            .Stream(0, 6000)
            .Copy()
            .CompareSilent()
            .CompareTolerant(),
    };
    return table;
  }

  void WriteToJSON(TJSONObjectSOAdapter& adapter) override {
    TStreamKuvoObject::WriteToJSON(adapter);
    WriteFieldsToJSON(OwnFields(), *this, adapter);
  }
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override {
    TStreamKuvoObject::ReadFromJSON(adapter);
    ReadFieldsFromJSON(OwnFields(), *this, adapter);
  }
  void ReadFromDataSet(IDataSet& dataset) override {
    TStreamKuvoObject::ReadFromDataSet(dataset);
    dataset.Open();
    ReadFieldsFromRow(OwnFields(), *this, dataset);
    dataset.Close();
  }
  void WriteToDataSet(IDataSet& dataset) override {
    dataset.Open();  // keeps the row of the inherited write pending for the own columns
    TStreamKuvoObject::WriteToDataSet(dataset);
    WriteFieldsToRow(OwnFields(), *this, dataset);
    dataset.Post();
    dataset.Close();
  }
  void Assign(const TKuvoObject* source_object) override {
    TStreamKuvoObject::Assign(source_object);
    if (const auto* other = dynamic_cast<const TTestCitation*>(source_object); other != nullptr && other != this)
      CopyFields(OwnFields(), *this, *other);
  }
  // One own line after the common lines (none for a stub).
  void WriteToStream(TKuvoFileStream& stream) override {
    TStreamKuvoObject::WriteToStream(stream);
    if (!IsStub()) stream.WriteLine(FieldsToStreamLine(OwnFields(), *this, 0, stream.Version()));
  }
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override {
    TStreamKuvoObject::ReadFromStream(first_line, stream);
    if (IsStub()) return;
    std::string line;
    stream.ReadLn(line);
    size_t pos = 0;
    ReadFieldsFromStreamLine(OwnFields(), *this, 0, line, pos, stream.Version());
  }

  std::string source;
  std::string comment;
  int32_t publication_type = 0;
  double factor = 0.0;

 private:
  static constexpr std::array<int32_t, 12> kFieldIds = {
      fid::xLiteratur_xID,          fid::xLiteratur_xTyp,        fid::xLiteratur_xBenutzer_ID,
      fid::xLiteratur_xDatum_Zeit,  fid::xLiteratur_xName,       fid::xLiteratur_xGUID,
      fid::xLiteratur_xFlags,       fid::xLiteratur_xVersionNo,  fid::xLiteratur_xObjectState,
      fid::xLiteratur_xObjectClass, fid::xLiteratur_xQAStatus,   fid::xLiteratur_xGroup,
  };
};

class TTestQuantity : public TStreamKuvoObject {
 public:
  TTestQuantity() { SetTypeId(Ord(TObjectType::Quantity) * kTypeIdFactor); }

  std::span<const int32_t> GetFieldIds() const override { return kFieldIds; }
  std::unique_ptr<TKuvoObject> Clone() const override {
    auto copy = std::make_unique<TTestQuantity>();
    copy->Assign(this);
    return copy;
  }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Quantity); }
  int32_t GetStringPropertyCount() const override { return 2; }
  int32_t GetIntPropertyCount() const override { return 2; }
  int32_t GetObjectPropertyCount() const override { return 2; }
  std::string GetStringProperty(int32_t index) const override {
    return index >= 0 && index < 2 ? texts[static_cast<size_t>(index)] : TStreamKuvoObject::GetStringProperty(index);
  }
  void SetStringProperty(int32_t index, const std::string& text) override {
    if (index < 0 || index >= 2) TStreamKuvoObject::SetStringProperty(index, text);
    texts[static_cast<size_t>(index)] = text;
  }
  int32_t GetIntProperty(int32_t index) const override {
    return index >= 0 && index < 2 ? numbers[static_cast<size_t>(index)] : TStreamKuvoObject::GetIntProperty(index);
  }
  void SetIntProperty(int32_t index, int32_t value) override {
    if (index < 0 || index >= 2) TStreamKuvoObject::SetIntProperty(index, value);
    numbers[static_cast<size_t>(index)] = value;
  }

  std::array<std::string, 2> texts{};
  std::array<int32_t, 2> numbers{};

 private:
  static constexpr std::array<int32_t, 12> kFieldIds = {
      fid::xGroessen_xID,          fid::xGroessen_xTyp,        fid::xGroessen_xBenutzer_ID,
      fid::xGroessen_xDatum_Zeit,  fid::xGroessen_xName,       fid::xGroessen_xGUID,
      fid::xGroessen_xFlags,       fid::xGroessen_xVersionNo,  fid::xGroessen_xObjectState,
      fid::xGroessen_xObjectClass, fid::xGroessen_xQAStatus,   fid::xGroessen_xGroup,
  };
};

class TTestGlobalParameter : public TStreamKuvoObject, public IParametrizedObject {
 public:
  TTestGlobalParameter() { SetTypeId(Ord(TObjectType::GlobalParameter) * kTypeIdFactor); }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override {
    auto copy = std::make_unique<TTestGlobalParameter>();
    copy->Assign(this);
    return copy;
  }
  int32_t GetStringPropertyCount() const override { return 1; }
  std::string GetStringProperty(int32_t index) const override {
    return index == 0 ? short_name : TStreamKuvoObject::GetStringProperty(index);
  }
  void SetStringProperty(int32_t index, const std::string& text) override {
    if (index != 0) TStreamKuvoObject::SetStringProperty(index, text);
    short_name = text;
  }
  void SetParameterStates(uint8_t state) override {}
  std::string short_name;
};

}  // namespace kuvo::test
