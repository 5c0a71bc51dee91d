// The one-row dataset in memory: typed values by field id, the conversions
// between kinds, the one-row Locate and DeleteRows, and the operations that
// do nothing or refuse.
#include "storage/cached_dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "foundation/byte_stream.h"
#include "storage/declared_schema_fields.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace cached_dataset_test {
namespace {

using test::ErrorText;

constexpr int32_t kId = fid::xKuvoRpst_xID;
constexpr int32_t kName = fid::xKuvoRpst_xName;
constexpr int32_t kGuid = fid::xKuvoRpst_xGUID;
constexpr int32_t kDate = fid::xKuvoRpst_xDatum_Zeit;
constexpr int32_t kColour = fid::xKuvoRpst_xFarbe;

TEST(CachedDataset, CursorOperationsDoNothing) {
  TCachedDatasetWrapper ds;
  ds.Open();
  ds.First();
  EXPECT_TRUE(ds.Eof());
  EXPECT_FALSE(ds.Next());
  EXPECT_EQ(ds.RecordCount(), -1);
  EXPECT_EQ(ds.RecNo(), -1);
  EXPECT_EQ(ds.GetKeyConstraint(), nullptr);
  ds.Append();
  ds.Edit();
  ds.BeforeWrite();
  ds.SetAsInteger(kId, 3);
  ds.Post();
  ds.Cancel();
  ds.Refresh();
  ds.Close();
  EXPECT_EQ(ds.GetAsInteger(kId), 3);
}

TEST(CachedDataset, ValuesReadBackAsWritten) {
  test::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const TGUID guid = StrToGuid("{3467D371-E529-4317-96EE-29BBD652F69F}");
  const TDateTime summer = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
  TCachedDatasetWrapper ds;
  ds.SetAsInteger(kId, 0);  // no NULL handling: zero is a value
  ds.SetAsString(kName, "");
  ds.SetAsGuid(kGuid, NullGuid());
  EXPECT_EQ(ds.GetAsInteger(kId), 0);
  EXPECT_EQ(ds.GetAsString(kName), "");
  EXPECT_EQ(ds.GetAsGuid(kGuid), NullGuid());

  ds.SetAsInteger(kId, -2147483647 - 1);
  ds.SetAsString(kName, "Ordner \xC3\xA4");
  ds.SetAsGuid(kGuid, guid);
  ds.SetAsDateTime(kDate, summer);
  ds.SetAsBoolean(1, true);
  ds.SetAsCurrency(2, 12.34567);
  ds.SetAsFloat(3, 0.1);
  ds.SetAsVariant(4, Variant("v"));
  EXPECT_EQ(ds.GetAsInteger(kId), -2147483647 - 1);
  EXPECT_EQ(ds.GetAsString(kName), "Ordner \xC3\xA4");
  EXPECT_EQ(ds.GetAsGuid(kGuid), guid);
  EXPECT_EQ(ds.GetAsDateTime(kDate), summer);
  EXPECT_TRUE(ds.GetAsBoolean(1));
  EXPECT_DOUBLE_EQ(ds.GetAsCurrency(2), 12.3457);
  EXPECT_DOUBLE_EQ(ds.GetAsFloat(3), 0.1);
  EXPECT_EQ(ds.GetAsVariant(4), Variant("v"));
  // Date-times are held in UTC, as a database column holds them.
  EXPECT_EQ(ds.GetValue(kDate).AsDateTime(), EncodeDateTime(2024, 7, 1, 10, 0, 0, 0));
  EXPECT_EQ(ds.GetValue(kGuid).Kind(), TCachedValue::TKind::vkGuid);
}

TEST(CachedDataset, ReadsConvertOnlyWhereNothingIsLost) {
  TCachedDatasetWrapper ds;
  ds.SetAsInteger(1, 7);
  ds.SetAsString(2, "seven");
  ds.SetAsGuid(3, StrToGuid("{3467D371-E529-4317-96EE-29BBD652F69F}"));
  ds.SetAsString(4, "{3467D371-E529-4317-96EE-29BBD652F69F}");
  ds.SetAsVariant(5, Variant("12"));
  ds.SetAsVariant(6, Variant::Null());
  ds.SetAsBoolean(7, true);
  ds.SetAsFloat(8, 2.5);

  EXPECT_DOUBLE_EQ(ds.GetAsFloat(1), 7.0);
  EXPECT_DOUBLE_EQ(ds.GetAsCurrency(1), 7.0);
  EXPECT_EQ(ds.GetAsVariant(1), Variant(7));
  EXPECT_EQ(ds.GetAsString(3), "{3467D371-E529-4317-96EE-29BBD652F69F}");
  EXPECT_EQ(ds.GetAsGuid(4), ds.GetAsGuid(3));
  EXPECT_EQ(ds.GetAsInteger(5), 12);
  EXPECT_DOUBLE_EQ(ds.GetAsFloat(5), 12.0);
  EXPECT_EQ(ds.GetAsString(5), "12");
  EXPECT_EQ(ds.GetAsInteger(6), 0);
  EXPECT_EQ(ds.GetAsString(6), "");
  EXPECT_TRUE(ds.GetAsVariant(6).IsNull());
  EXPECT_EQ(ds.GetAsVariant(7), Variant(true));

  // Kinds that do not convert.
  struct Case {
    const char* what;
    std::function<void()> read;
  };
  const Case refused[] = {
      {"integer as text", [&] { ds.GetAsString(1); }},   {"integer as Boolean", [&] { ds.GetAsBoolean(1); }},
      {"text as integer", [&] { ds.GetAsInteger(2); }},  {"text as float", [&] { ds.GetAsFloat(2); }},
      {"text as GUID", [&] { ds.GetAsGuid(2); }},        {"Boolean as integer", [&] { ds.GetAsInteger(7); }},
      {"float as integer", [&] { ds.GetAsInteger(8); }}, {"GUID as integer", [&] { ds.GetAsInteger(3); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorText(c.read), "Invalid class typecast");
    EXPECT_THROW(c.read(), EInvalidCast);
  }
}

// Rows in memory hand out dates as a database does: one the date helpers
// cannot represent is refused.
TEST(CachedDataset, DatesOutsideTheDateRangeAreRefused) {
  TCachedDatasetWrapper ds;
  for (const double stored : {1e308, -1e308, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), kMaxDateTime + 1}) {
    SCOPED_TRACE(stored);
    ds.SetValue(kDate, TCachedValue::DateTime(stored));
    EXPECT_THROW(ds.GetAsDateTime(kDate), EConvertError);
  }
  ds.SetValue(kDate, TCachedValue::DateTime(kMinDateTime));
  EXPECT_TRUE(std::isfinite(ds.GetAsDateTime(kDate)));
}

TEST(CachedDataset, AFieldIdNeverSetRaisesItemNotFound) {
  TCachedDatasetWrapper ds;
  EXPECT_EQ(ErrorText([&] { ds.GetAsString(kName); }), "Item not found");
  EXPECT_THROW(ds.GetAsInteger(kId), EListError);
  EXPECT_THROW(ds.GetValue(kId), EListError);
}

TEST(CachedDataset, LocateMatchesTheOneRowByEquality) {
  TCachedDatasetWrapper ds;
  ds.SetAsInteger(kId, 12);
  ds.SetAsString(kName, "Folder");
  ds.SetAsGuid(kGuid, StrToGuid("{3467D371-E529-4317-96EE-29BBD652F69F}"));

  EXPECT_TRUE(ds.Locate(*CreateEqualsConstraint(kId, 12)));
  EXPECT_TRUE(ds.Locate(*CreateEqualsConstraint(kId, 12.0)));  // numbers by value
  EXPECT_FALSE(ds.Locate(*CreateEqualsConstraint(kId, 13)));
  EXPECT_FALSE(ds.Locate(*CreateEqualsConstraint(kName, "folder")));  // texts exactly
  EXPECT_TRUE(
      ds.Locate(*CreateGuidEqualsConstraint(kGuid, StrToGuid("{3467D371-E529-4317-96EE-29BBD652F69F}"))));
  EXPECT_FALSE(ds.Locate(*CreateEqualsConstraint(kColour, 0)));  // not held
  EXPECT_FALSE(ds.Locate(*CreateEqualsConstraint(kName, Variant::Null())));

  EXPECT_TRUE(ds.Locate(*CreateEqualsConstraint2(kId, 12, kName, "Folder")));
  EXPECT_FALSE(ds.Locate(*CreateEqualsConstraint2(kId, 12, kName, "Other")));
  EXPECT_FALSE(ds.Locate(*CreateEqualsConstraint2(kId, 11, kName, "Folder")));
  // The relation is not consulted: a "greater" link with the stored value matches.
  EXPECT_TRUE(ds.Locate(*CreateGreaterConstraint(kId, 12)));
  EXPECT_FALSE(ds.Locate(*CreateGreaterConstraint(kId, 11)));
  // Chains on either side are matched link by link; OR needs either side.
  auto nested = CombineConstraintsAnd(CreateEqualsConstraint2(kId, 12, kName, "Other"),
                                      CreateEqualsConstraint(kId, 12));
  EXPECT_FALSE(ds.Locate(*nested));
  auto either = std::make_shared<TDataFieldCombinedConstraint>(
      CreateEqualsConstraint(kId, 1), TConstraintJoinKind::jkOr, CreateEqualsConstraint(kName, "Folder"));
  EXPECT_TRUE(ds.Locate(*either));
}

TEST(CachedDataset, DeleteRowsEmptiesTheValuesOfAMatchingRow) {
  TCachedDatasetWrapper ds;
  ds.SetAsInteger(kId, 12);
  ds.SetAsString(kName, "Folder");
  auto other = CreateEqualsConstraint(kId, 13);
  ds.DeleteRows(other.get());
  EXPECT_EQ(ds.GetAsInteger(kId), 12);
  EXPECT_EQ(ds.GetAsString(kName), "Folder");

  auto match = CreateEqualsConstraint(kId, 12);
  ds.DeleteRows(match.get());
  EXPECT_TRUE(ds.GetValue(kId).IsEmpty());
  EXPECT_EQ(ds.GetAsInteger(kId), 0);
  EXPECT_EQ(ds.GetAsString(kName), "");
  EXPECT_EQ(ds.GetAsGuid(kName), NullGuid());
  EXPECT_FALSE(ds.GetAsBoolean(kName));
  EXPECT_TRUE(ds.GetAsVariant(kName).IsNull());
  EXPECT_FALSE(ds.Locate(*match));

  ds.SetAsInteger(kId, 5);
  ds.DeleteRows(nullptr);
  EXPECT_TRUE(ds.GetValue(kId).IsEmpty());
}

TEST(CachedDataset, BlobOperationsAreNotSupported) {
  TCachedDatasetWrapper ds;
  TMemoryStream stream;
  EXPECT_EQ(ErrorText([&] { ds.ReadBlobToStream(kName, stream); }),
            "Reading as stream is currently not supported");
  EXPECT_EQ(ErrorText([&] { ds.WriteBlobFromStream(kName, stream); }),
            "Writing as stream is currently not supported");
  EXPECT_EQ(ErrorText([&] { ds.ReadBlobToFile(kName, "x.bin"); }),
            "Reading from file is currently not supported");
  EXPECT_EQ(ErrorText([&] { ds.WriteBlobFromFile(kName, "x.bin"); }),
            "Writing from file is currently not supported");
  EXPECT_THROW(ds.ReadBlobToStream(kName, stream), ENotImplemented);
  EXPECT_THROW(ds.GetValue(kName), EListError);  // nothing was stored
}

// A descendant fills the row and writes it out on Post, as the stream
// wrappers do.
class TRecordingDataset : public TCachedDatasetWrapper {
 public:
  void Post() override { posted = GetAsString(kName); }
  std::string posted;
};

TEST(CachedDataset, DescendantsOverrideWhatTheyNeed) {
  TRecordingDataset recording;
  IDataSet& ds = recording;
  recording.SetValue(kName, TCachedValue::String("from the stream"));
  EXPECT_EQ(ds.GetAsString(kName), "from the stream");
  ds.SetAsString(kName, "written");
  ds.Post();
  EXPECT_EQ(recording.posted, "written");
}

}  // namespace
}  // namespace cached_dataset_test
}  // namespace kuvo
