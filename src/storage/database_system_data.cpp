// The record a database keeps about itself in xSysData: one row per item,
// keyed by a fixed number (xID), with a number (xIntData) and a text
// (xStringData). The rows of hotfix marks and migrations belong to their own
// code and are skipped here.
#include <algorithm>
#include <array>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/strings.h"
#include "foundation/zip_container.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

constexpr int32_t kContentTypeRow = 66666;
constexpr int32_t kServicePackRow = 66667;
constexpr int32_t kServerLinkInfoARow = 68000;
constexpr int32_t kDatabaseGuidRow = 68001;
constexpr int32_t kServerLinkInfoBRow = 68002;
constexpr int32_t kServerUrlRow = 68003;
constexpr int32_t kServerLinkRow = 68004;
constexpr int32_t kCurrentGroupRow = 68005;
constexpr int32_t kAdminDatabaseRow = 68014;
constexpr int32_t kOfflineUseRow = 68300;
constexpr int32_t kVersionRow = 88000;
constexpr int32_t kLanguageRow = 99998;
constexpr int32_t kFirstInstalledUpdateRow = 90000;
constexpr int32_t kLastInstalledUpdateRow = 91999;

constexpr const char* kAdminDatabaseLabel = "is Admin Database (including all Objects)";
constexpr const char* kOfflineUseLabel = "offline use";

struct TLanguageCode {
  const char* Code;
  const char* Name;
};
constexpr std::array<TLanguageCode, 6> kLanguageCodes{{{"DE", "Deutsch"},
                                                       {"US", "English"},
                                                       {"JP", "Japanese"},
                                                       {"DK", "Danish"},
                                                       {"EN", "English"},
                                                       {"DEU", "Deutsch"}}};

IDataFieldConstraintPtr RowIs(int32_t id) { return CreateEqualsConstraint(fid::xSysData_xID, Variant(id)); }

// Positions the data set on row `id` for editing, or appends that row.
void EditOrAppendRow(IDataSet& rows, int32_t id) {
  if (rows.Locate(*RowIs(id))) {
    rows.Edit();
  } else {
    rows.Append();
  }
  rows.SetAsInteger(fid::xSysData_xID, id);
}

void WriteRow(IDataSet& rows, int32_t id, int32_t number, const std::string& text) {
  EditOrAppendRow(rows, id);
  rows.SetAsInteger(fid::xSysData_xIntData, number);
  rows.SetAsString(fid::xSysData_xStringData, text);
  rows.Post();
}

// Runs `write` on the open data set after BeforeWrite; a failure cancels the
// pending row (WithStoreDataSet closes and releases on every way out).
template <class F>
void WriteSystemData(TDatabaseInfoBase& store, const IDataSetPtr& rows, F&& write) {
  WithStoreDataSet(store, rows, [&](IDataSet& data_set) {
    data_set.BeforeWrite();
    write(data_set);
  });
}

}  // namespace

TServiceSlot<IServerAuthProbe>& GetServerAuthProbeSlot() {
  static TServiceSlot<IServerAuthProbe> slot;
  return slot;
}

void TDatabaseInfoBase::LoadDatabaseInfo() {
  TStoreConnection connection(*this);
  const std::string url = GetOptions().GetText();
  ResetInfo();
  TDatabaseInfoBase::SetUrl(url);
  if (!DatabaseExists()) return;
  IDataSetPtr rows = OpenTable(TKuvoDBTables::zdbtSystemData, nullptr);
  if (rows == nullptr) return;
  WithStoreDataSet(*this, rows, [&](IDataSet& data_set) {
    for (data_set.First(); !data_set.Eof(); data_set.Next()) {
      const int32_t id = data_set.GetAsInteger(fid::xSysData_xID);
      const int32_t number = data_set.GetAsInteger(fid::xSysData_xIntData);
      const std::string text = data_set.GetAsString(fid::xSysData_xStringData);
      switch (id) {
        case kContentTypeRow: ContentType = text; break;
        case kServicePackRow: service_pack_number_ = number; break;
        case kServerLinkInfoARow: ServerLinkInfoA = text; break;
        case kDatabaseGuidRow: DatabaseGuid = StrToGuidDef(text, NullGuid()); break;
        case kServerLinkInfoBRow:
          if (!text.empty()) ServerLinkInfoB = text;
          break;
        case kServerUrlRow: ServerUrl = text; break;
        case kServerLinkRow: ServerLink = text; break;
        case kCurrentGroupRow: SetCurrentGroup(StrToGuidDef(text, kPublicGroupGuid)); break;
        case kAdminDatabaseRow: IsAdminDatabase = number != 0; break;
        case kOfflineUseRow: OfflineUse = number != 0; break;
        case kVersionRow:
          SetVersion(number);
          Caption = text;
          break;
        case kLanguageRow: SetLanguage(text); break;
        default:
          if (id >= kFirstInstalledUpdateRow && id <= kLastInstalledUpdateRow) InstalledUpdates.push_back(text);
          break;
      }
    }
  });
  std::sort(InstalledUpdates.begin(), InstalledUpdates.end());
  if (IsNullGuid(DatabaseGuid)) DatabaseGuid = NewGuid();
}

void TDatabaseInfoBase::SaveDatabaseInfo() {
  TStoreConnection connection(*this);
  IDataSetPtr rows = OpenTable(TKuvoDBTables::zdbtSystemData, nullptr);
  if (rows == nullptr) return;
  WriteSystemData(*this, rows, [&](IDataSet& data_set) {
    WriteRow(data_set, kVersionRow, GetVersion(), GetCaption());
    WriteRow(data_set, kServicePackRow, GetServicePackNumber(), "");
    WriteRow(data_set, kContentTypeRow, 0, ContentType);
    WriteRow(data_set, kLanguageRow, 0, GetLanguage());
    WriteRow(data_set, kDatabaseGuidRow, 0, GuidToStr(DatabaseGuid));
    WriteRow(data_set, kServerLinkInfoBRow, 0, ServerLinkInfoB);
    WriteRow(data_set, kServerUrlRow, 0, ServerUrl);
    WriteRow(data_set, kServerLinkInfoARow, 0, ServerLinkInfoA);
    WriteRow(data_set, kServerLinkRow, 0, ServerLink);
    WriteRow(data_set, kOfflineUseRow, OfflineUse ? 1 : 0, kOfflineUseLabel);
    WriteRow(data_set, kAdminDatabaseRow, IsAdminDatabase ? 1 : 0, kAdminDatabaseLabel);
    WriteRow(data_set, kCurrentGroupRow, 0, GuidToStr(GetCurrentGroup()));
  });
}

void TDatabaseInfoBase::SetContentType(std::string_view text) {
  ContentType = std::string(text);
  if (!DatabaseExists()) return;
  TStoreConnection connection(*this);
  IDataSetPtr rows = OpenTable(TKuvoDBTables::zdbtSystemData, RowIs(kContentTypeRow));
  if (rows == nullptr) return;
  WriteSystemData(*this, rows, [&](IDataSet& data_set) {
    EditOrAppendRow(data_set, kContentTypeRow);
    data_set.SetAsString(fid::xSysData_xStringData, ContentType);
    data_set.Post();
  });
}

void TDatabaseInfoBase::SetServicePackNumber(int32_t number) {
  TStoreConnection connection(*this);
  if (IDataSetPtr rows = OpenTable(TKuvoDBTables::zdbtSystemData, RowIs(kServicePackRow))) {
    WriteSystemData(*this, rows, [&](IDataSet& data_set) {
      if (data_set.Locate(*RowIs(kServicePackRow))) {
        data_set.Edit();
      } else {
        data_set.Append();
        data_set.SetAsString(fid::xSysData_xStringData, kServicePackRowLabel);
        data_set.SetAsInteger(fid::xSysData_xID, kServicePackRow);
      }
      data_set.SetAsInteger(fid::xSysData_xIntData, number);
      data_set.Post();
    });
  }
  service_pack_number_ = number;
}

void TDatabaseInfoBase::SetLanguage(std::string_view code_or_name) {
  Language = std::string(code_or_name);
  for (const TLanguageCode& entry : kLanguageCodes) {
    if (SameText(code_or_name, entry.Code)) {
      Language = entry.Name;
      break;
    }
  }
  CurrentDatabaseLanguage = std::string(code_or_name);
}

void TDatabaseInfoBase::AddInstalledUpdateEntry(std::string_view file_name) {
  const std::string name = kuvo::GetFileName(file_name);
  InstalledUpdates.push_back(name);
  TStoreConnection connection(*this);
  IDataSetPtr rows = OpenOrderedTable(
      TKuvoDBTables::zdbtSystemData,
      CreateBetweenConstraint(fid::xSysData_xID, Variant(kFirstInstalledUpdateRow), Variant(kLastInstalledUpdateRow)),
      CreateFieldOrder(fid::xSysData_xID, TFieldOrderDirection::fodAscending));
  if (rows == nullptr) return;
  WriteSystemData(*this, rows, [&](IDataSet& data_set) {
    int32_t id = kFirstInstalledUpdateRow;
    for (data_set.First(); !data_set.Eof() && data_set.GetAsInteger(fid::xSysData_xID) == id; data_set.Next()) ++id;
    if (id > kLastInstalledUpdateRow)
      throw Exception("Install update reached upper limit of " + IntToText(kLastInstalledUpdateRow));
    data_set.Append();
    data_set.SetAsInteger(fid::xSysData_xID, id);
    data_set.SetAsString(fid::xSysData_xStringData, name);
    data_set.SetAsInteger(fid::xSysData_xIntData, 0);
    data_set.Post();
  });
}

bool TDatabaseInfoBase::IsInStandardFolder() {
  if (!DatabaseExists()) return false;
  const std::string folder = GetFileDir(GetOptions().GetDatabasePath());
  const std::string all_users = TKuvoSettings::Instance().AllUsersDataFolder;
  for (const char* name : {"My databases", "My databases Education", "My databases Demo"})
    if (SameText(folder, GetFileDir(CombinePath(CombinePath(all_users, name), "x")))) return true;
  return false;
}

bool TDatabaseInfoBase::IsLinkedToServer() {
  TStoreConnection connection(*this);
  IDataSetPtr rows = OpenTable(TKuvoDBTables::zdbtSystemData, RowIs(kServerLinkRow));
  if (rows == nullptr) return !IsBlank(ServerLink);
  bool linked = false;
  WithStoreDataSet(*this, rows, [&](IDataSet& data_set) {
    data_set.First();
    linked = !data_set.Eof() && !IsBlank(data_set.GetAsString(fid::xSysData_xStringData));
  });
  return linked;
}

bool TDatabaseInfoBase::UsesBearerAuthentication() {
  if (!IsLinkedToServer()) return false;
  TStoreConnection connection(*this);
  IDataSetPtr rows = OpenTable(TKuvoDBTables::zdbtSystemData, RowIs(kServerUrlRow));
  if (rows == nullptr) return false;
  std::string address;
  WithStoreDataSet(*this, rows, [&](IDataSet& data_set) {
    data_set.First();
    if (!data_set.Eof()) address = TrimWhite(data_set.GetAsString(fid::xSysData_xStringData));
  });
  IServerAuthProbe* probe = GetServerAuthProbeSlot().Get();
  if (address.empty() || probe == nullptr) return false;
  return FindPos("Bearer", probe->CheckAuthMethod(address), 1, true) > 0;
}

void TDatabaseInfoBase::UnlinkFromServer() {
  TStoreConnection connection(*this);
  try {
    RunInStoreTransaction(*this, "Unlink from server", [&] {
      IDataSetPtr rows = OpenTable(TKuvoDBTables::zdbtSystemData, nullptr);
      if (rows == nullptr) return;
      WriteSystemData(*this, rows, [&](IDataSet& data_set) {
        for (int32_t id : {kServerUrlRow, kServerLinkInfoBRow, kServerLinkInfoARow, kOfflineUseRow,
                           kAdminDatabaseRow, kServerLinkRow, kCurrentGroupRow}) {
          if (!data_set.Locate(*RowIs(id))) continue;
          data_set.Edit();
          data_set.SetAsString(fid::xSysData_xStringData, "");
          data_set.Post();
        }
      });
    });
  } catch (const std::exception& error) {
    DebugLogObject(error);
  }
  LoadDatabaseInfo();
}

}  // namespace kuvo
