#include "foundation/program_settings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/collation.h"
#include "foundation/color_blend.h"
#include "foundation/mul_div.h"
#include "foundation/file_utils.h"
#include "foundation/form_placement.h"
#include "foundation/number_text.h"
#include "foundation/serializer.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "foundation/text_encryption.h"

namespace kuvo {

namespace {

// ---------------------------------------------------------------- colour names

struct TColorName {
  TColor Color;
  const char* Name;
};

// The names colours are stored under (the first of a colour wins on writing).
constexpr TColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clSystemColor | 0, "clScrollBar"},
    {clSystemColor | 1, "clBackground"},
    {clSystemColor | 2, "clActiveCaption"},
    {clSystemColor | 3, "clInactiveCaption"},
    {clSystemColor | 4, "clMenu"},
    {clSystemColor | 5, "clWindow"},
    {clSystemColor | 6, "clWindowFrame"},
    {clSystemColor | 7, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clSystemColor | 9, "clCaptionText"},
    {clSystemColor | 10, "clActiveBorder"},
    {clSystemColor | 11, "clInactiveBorder"},
    {clSystemColor | 12, "clAppWorkSpace"},
    {clSystemColor | 13, "clHighlight"},
    {clSystemColor | 14, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clSystemColor | 16, "clBtnShadow"},
    {clSystemColor | 17, "clGrayText"},
    {clSystemColor | 18, "clBtnText"},
    {clSystemColor | 19, "clInactiveCaptionText"},
    {clSystemColor | 20, "clBtnHighlight"},
    {clSystemColor | 21, "cl3DDkShadow"},
    {clSystemColor | 22, "cl3DLight"},
    {clSystemColor | 23, "clInfoText"},
    {clSystemColor | 24, "clInfoBk"},
    {clSystemColor | 26, "clHotLight"},
    {clSystemColor | 27, "clGradientActiveCaption"},
    {clSystemColor | 28, "clGradientInactiveCaption"},
    {clSystemColor | 29, "clMenuHighlight"},
    {clSystemColor | 30, "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

// Linux has no system palette; the button face of the usual light desktop
// theme stands in for it.
constexpr TColor kButtonFaceRGB = 0xF0F0F0;

// ---------------------------------------------------------------- folders

std::optional<TKuvoSettingsFolders>& FolderOverride() {
  static std::optional<TKuvoSettingsFolders> folders;
  return folders;
}

bool TryForceDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  try {
    return ForceDirectoriesLong(dir);
  } catch (const Exception&) {
    return false;
  }
}

constexpr const char* kDefaultDirNames[] = {"DirDefaultDSB", "DirDefaultZRV", "DirDefaultZRX", "DirDefaultZRP",
                                            "DirDefaultZRM", "DirDefaultZPR", "DirDefaultOther"};
// Sub-folders of the documents data folder ("" the folder itself).
constexpr const char* kDefaultDirSubFolders[] = {"dsb", "zrv", "zrx", "zrp", "zrmx", "zpr", ""};

// A property over one stored default folder: the file keeps the user's
// folder even while the fallback is in use.
TPropInfo DefaultDirProperty(TKuvoSettings::TDefaultDir which) {
  TPropInfo info;
  info.Name = kDefaultDirNames[which];
  info.Get = [which](const TPersistent& object) {
    return TStringCodec{}.Encode(static_cast<const TKuvoSettings&>(object).StoredDefaultDir(which));
  };
  info.Set = [which](TPersistent& object, const TStreamValue& value) {
    static_cast<TKuvoSettings&>(object).SetDefaultDir(which, TStringCodec{}.Decode(value));
  };
  info.Stored = [which](const TPersistent& object) {
    return !static_cast<const TKuvoSettings&>(object).StoredDefaultDir(which).empty();
  };
  return info;
}

TGUID GuidOrNull(std::string_view text) {
  TGUID guid{};
  return TryStrToGuid(text, guid) ? guid : NullGuid();
}

}  // namespace

// ---------------------------------------------------------------- colours

std::string ColorToIdent(TColor color) {
  for (const TColorName& entry : kColorNames)
    if (entry.Color == color) return entry.Name;
  return "";
}

std::optional<TColor> IdentToColor(std::string_view ident) {
  for (const TColorName& entry : kColorNames)
    if (SameText(entry.Name, ident)) return entry.Color;
  return std::nullopt;
}

TStreamValue TColorCodec::Encode(TColor value) const {
  const std::string name = ColorToIdent(value);
  return name.empty() ? TStreamValue::Integer(value) : TStreamValue::Ident(name);
}

TColor TColorCodec::Decode(const TStreamValue& value) const {
  if (value.Type == TValueType::vaIdent) {
    if (std::optional<TColor> color = IdentToColor(value.Text)) return *color;
    throw EReadError("Invalid property value");
  }
  return TIntegerCodec{}.Decode(value);
}

// ---------------------------------------------------------------- TFont

const TPropList& TFont::ClassProperties() {
  static const TPropList& props = *new TPropList{
      Property(TColorCodec{}, "Color", &TFont::Color),
      Property(TIntegerCodec{}, "Height", &TFont::Height),
      Property(TStringCodec{}, "Name", &TFont::Name),
      Property(TSetCodec{{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}}, "Style", &TFont::Style),
  };
  return props;
}

void TFont::Assign(const TPersistent& source) {
  if (const auto* other = dynamic_cast<const TFont*>(&source)) {
    Color = other->Color;
    Height = other->Height;
    Name = other->Name;
    Style = other->Style;
    return;
  }
  TPersistent::Assign(source);
}

int32_t TFont::Size() const {
  return Height < 0 ? MulDiv(-Height, 72, kFontPixelsPerInch) : MulDiv(Height, 72, kFontPixelsPerInch);
}

void TFont::SetSize(int32_t points) { Height = -MulDiv(points, kFontPixelsPerInch, 72); }

// ---------------------------------------------------------------- TGWServerSettings

namespace {

// The clear text of a stored secret; unreadable (and "") when it cannot be
// decrypted. Neither the text nor the reason is shown: either may give the
// secret away. The stored form is kept for a program that can read it.
std::string DecryptStoredSecret(const std::string& stored, bool& unreadable) {
  unreadable = false;
  if (stored.empty()) return {};
  try {
    return DecryptString(stored);
  } catch (const Exception&) {
    unreadable = true;
    return {};
  }
}

}  // namespace

TGWServerSettings::TGWServerSettings() : group_(UndefinedGroupGuid) { RegisterProgramSettingsClasses(); }

const TPropList& TGWServerSettings::ClassProperties() {
  static const TPropList& props = *new TPropList([] {
    using S = TGWServerSettings;
    // "Password" and "Token" only read the clear texts of older files; they
    // are never written.
    const auto read_only = [](TPropInfo info) {
      info.Stored = [](const TPersistent&) { return false; };
      return info;
    };
    // Values at their defaults are left out, so files written before these
    // settings existed keep their form.
    return TPropList{
        Property(TBooleanCodec{}, "CanUseOffline", &S::CanUseOffline, &S::SetCanUseOffline, false),
        Property(TStringCodec{}, "ServerURL", &S::ServerURL, &S::SetServerURL),
        read_only(Property(TStringCodec{}, "Password", &S::Password, &S::SetPassword)),
        Property(TStringCodec{}, "EncryptedPassword", &S::EncryptedPassword, &S::SetEncryptedPassword),
        Property(TStringCodec{}, "Username", &S::Username, &S::SetUsername),
        Property(TEnumCodec{{"gwConRest", "gwConTomcat", "gwConJetty"}}, "ConnectionType", &S::ConnectionType,
                 &S::SetConnectionType, static_cast<int>(gwConRest)),
        read_only(Property(TStringCodec{}, "Token", &S::Token, &S::SetToken)),
        Property(TStringCodec{}, "EncryptedToken", &S::EncryptedToken, &S::SetEncryptedToken),
        Property(TStringCodec{}, "Group", &S::GroupText, &S::SetGroupText, GuidToStr(UndefinedGroupGuid)),
        Property(TEnumCodec{{"UsernamePW", "PKI", "quorvane"}}, "AuthenticationMethod", &S::AuthenticationMethod,
                 &S::SetAuthenticationMethod, static_cast<int>(UsernamePW)),
    };
  }());
  return props;
}

void TGWServerSettings::Assign(const TPersistent& source) {
  if (const auto* other = dynamic_cast<const TGWServerSettings*>(&source)) {
    can_use_offline_ = other->can_use_offline_;
    server_url_ = other->server_url_;
    username_ = other->username_;
    password_ = other->password_;
    encrypted_password_ = other->encrypted_password_;
    password_unreadable_ = other->password_unreadable_;
    connection_type_ = other->connection_type_;
    token_ = other->token_;
    encrypted_token_ = other->encrypted_token_;
    token_unreadable_ = other->token_unreadable_;
    group_ = other->group_;
    authentication_method_ = other->authentication_method_;
    repository_key_ = other->repository_key_;
    return;
  }
  TComponent::Assign(source);
}

void TGWServerSettings::SetPassword(std::string password) {
  encrypted_password_ = password.empty() ? std::string() : EncryptString(password);
  password_ = std::move(password);
  password_unreadable_ = false;
}

void TGWServerSettings::SetEncryptedPassword(std::string stored) {
  password_ = DecryptStoredSecret(stored, password_unreadable_);
  encrypted_password_ = std::move(stored);
}

void TGWServerSettings::SetToken(std::string token) {
  encrypted_token_ = token.empty() ? std::string() : EncryptString(token);
  token_ = std::move(token);
  token_unreadable_ = false;
}

void TGWServerSettings::SetEncryptedToken(std::string stored) {
  token_ = DecryptStoredSecret(stored, token_unreadable_);
  encrypted_token_ = std::move(stored);
}

bool TGWServerSettings::HoldsSecrets() const {
  return !password_.empty() || !encrypted_password_.empty() || !token_.empty() || !encrypted_token_.empty();
}

std::string TGWServerSettings::GroupText() const { return GuidToStr(group_); }

void TGWServerSettings::SetGroupText(std::string text) { group_ = StrToGuidDef(text, UndefinedGroupGuid); }

std::string TGWServerSettings::ToString() const {
  std::string method;
  switch (authentication_method_) {
    case UsernamePW:
      method = "UsernamePW";
      break;
    case PKI:
      method = "PKI";
      break;
    case quorvane:
      method = "quorvane";
      break;
    default:
      method = "unknown";
      break;
  }
  return "  TGWServerSettings: **\r\n  Server: " + server_url_ + "\r\n  RepositoryKey: " + repository_key_ +
         "\r\n  AuthMethod: " + method;
}

// ---------------------------------------------------------------- folders

std::string GetSysDataFolder() { return CombinePath(GetSpecialFolder(sfProgram), "SysData") + "/"; }

TKuvoSettingsFolders GetKuvoSettingsFolders() {
  if (FolderOverride()) return *FolderOverride();
  return {GetSpecialFolder(sfDocumentsData), GetSpecialFolder(sfAllUsersData), GetSpecialFolder(sfDocuments),
          GetSysDataFolder()};
}

void SetKuvoSettingsFolders(std::optional<TKuvoSettingsFolders> folders) { FolderOverride() = std::move(folders); }

// ---------------------------------------------------------------- TKuvoSettings

TKuvoSettings::TKuvoSettings() {
  RegisterProgramSettingsClasses();
  auto& server = CreateComponent<TGWServerSettings>();
  server.SetName(server.ClassName());
  server_settings_ = &server;
  InitDefaults();
}

namespace {

// A number whose start value is not 0 is written even when it is 0: left
// out, it would read back as its start value and a 0 the user chose would
// be lost.
TPropInfo AlwaysStored(TPropInfo info) {
  info.Stored = nullptr;
  return info;
}

}  // namespace

const TPropList& TKuvoSettings::ClassProperties() {
  using S = TKuvoSettings;
  const TStringCodec text;
  const TIntegerCodec integer;
  const TBooleanCodec boolean;
  const TFloatCodec floating;
  const TColorCodec color;
  static const TPropList& props = *new TPropList{
      Property(text, "DirDBRoot", &S::DirDBRoot),
      Property(text, "DirDBBackups", &S::DirDBBackups),
      DefaultDirProperty(ddDSB),
      DefaultDirProperty(ddZRV),
      DefaultDirProperty(ddZRX),
      DefaultDirProperty(ddZRP),
      DefaultDirProperty(ddZRM),
      DefaultDirProperty(ddZPR),
      DefaultDirProperty(ddOther),
      Property(integer, "PrimaryObjView", &S::PrimaryObjView),
      Property(boolean, "WarnIfNoProject", &S::WarnIfNoProject),
      Property(boolean, "WarnOnDivByZero", &S::WarnOnDivByZero),
      Property(boolean, "NoProjectWarningDone", &S::NoProjectWarningDone),
      Property(integer, "Autosave", &S::Autosave),
      Property(integer, "AutoCompress", &S::AutoCompress),
      Property(boolean, "CloseKuvoQuestion", &S::CloseKuvoQuestion),
      Property(integer, "Precision", &S::Precision),
      Property(text, "PrecisionFmt", &S::PrecisionFmt),
      AlwaysStored(Property(floating, "PrecisionNum", &S::PrecisionNum)),
      ObjectProperty("DefPlanFont", &S::DefPlanFont),
      ObjectProperty("DefPlanPrcFont", &S::DefPlanPrcFont),
      ObjectProperty("DefPlanFlowFont", &S::DefPlanFlowFont),
      ObjectProperty("DefPlanCmntFont", &S::DefPlanCmntFont),
      Property(text, "DefPlanQuantityGuidString", &S::DefPlanQuantityGuidString, &S::SetDefPlanQuantityGuidString),
      Property(integer, "DefPlanMaxFW", &S::DefPlanMaxFW),
      Property(color, "DefPlanBkgColor", &S::DefPlanBkgColor),
      Property(integer, "PlanGridSize", &S::PlanGridSize),
      Property(integer, "PercentPrecision", &S::PercentPrecision),
      Property(text, "PercentPrecisionFmt", &S::PercentPrecisionFmt),
      AlwaysStored(Property(floating, "PercentPrecisionNum", &S::PercentPrecisionNum)),
      Property(boolean, "WFree", &S::WFree),
      Property(text, "DefBalanceQuantityGuidString", &S::DefBalanceQuantityGuidString,
               &S::SetDefBalanceQuantityGuidString),
      AlwaysStored(Property(floating, "WPA_TH1", &S::WPA_TH1)),
      AlwaysStored(Property(floating, "WPA_TH2", &S::WPA_TH2)),
      Property(floating, "WPA_TH3", &S::WPA_TH3),
      Property(color, "WPA_Color1", &S::WPA_Color1),
      Property(color, "WPA_Color2", &S::WPA_Color2),
      Property(color, "WPA_Color3", &S::WPA_Color3),
      Property(boolean, "WPA_InvisibleLines", &S::WPA_InvisibleLines),
      Property(boolean, "WPA_InvisibleCols", &S::WPA_InvisibleCols),
      Property(color, "KuvoDisabledCellBackground", &S::KuvoDisabledCellBackground),
      Property(boolean, "InitPInstGroups", &S::InitPInstGroups),
      Property(integer, "DashShownObjectsCount", &S::DashShownObjectsCount),
      ObjectProperty("DefDashboards", &S::DefDashboards),
      Property(integer, "PMBoxHeight", &S::PMBoxHeight),
      Property(color, "PMBoxColor", &S::PMBoxColor),
      Property(color, "PMBoxFrameColor", &S::PMBoxFrameColor),
      Property(integer, "PMHorzSpacing", &S::PMHorzSpacing),
      Property(integer, "PMVertSpacing", &S::PMVertSpacing),
      Property(color, "PMIsPartOfColor", &S::PMIsPartOfColor),
      Property(color, "PMPrecedenceColor", &S::PMPrecedenceColor),
      Property(color, "PMConnectionColor", &S::PMConnectionColor),
      Property(integer, "PMIsPartOfIntensity", &S::PMIsPartOfIntensity),
      Property(integer, "PMPrecedenceIntensity", &S::PMPrecedenceIntensity),
      Property(integer, "PMConnectionIntensity", &S::PMConnectionIntensity),
      Property(integer, "PMIsPartOfWidth", &S::PMIsPartOfWidth),
      Property(integer, "PMPrecedenceWidth", &S::PMPrecedenceWidth),
      Property(integer, "PMConnectionWidth", &S::PMConnectionWidth),
      Property(boolean, "FuncDGroupsEnabled", &S::FuncDGroupsEnabled),
      Property(boolean, "FuncISOSettingsEnabled", &S::FuncISOSettingsEnabled),
      Property(boolean, "owProcessIOSetFactorTo1", &S::owProcessIOSetFactorTo1),
      Property(boolean, "owProcessShowInformation", &S::owProcessShowInformation),
      Property(boolean, "owProcessT9ProposalsTFlow", &S::owProcessT9ProposalsTFlow),
      Property(integer, "PortalNumberRecentlyUsedObjects", &S::PortalNumberRecentlyUsedObjects),
      Property(boolean, "InformExportDashboardToZRM", &S::InformExportDashboardToZRM),
      Property(boolean, "SearchwinShowDuplicateGUIDMsg", &S::SearchwinShowDuplicateGUIDMsg),
      Property(boolean, "DefDashBoardsMerged", &S::DefDashBoardsMerged),
      Property(TEnumCodec{{"DoNothing", "OpenFile", "OpenFolder"}}, "ExportFileBehavior", &S::ExportFileBehavior),
      Property(text, "LastUser", &S::LastUser),
      Property(boolean, "AutoLogon", &S::AutoLogon),
      ObjectProperty("LastProject", &S::LastProject),
      Property(boolean, "UsePKI", &S::UsePKI),
      Property(text, "PathToPKIDLL", &S::PathToPKIDLL),
      Property(boolean, "UsePKIDLL", &S::UsePKIDLL),
  };
  return props;
}

void TKuvoSettings::InitDefaults() {
  const TKuvoSettingsFolders folders = GetKuvoSettingsFolders();
  AllUsersDataFolder = folders.AllUsersData;
  sys_data_folder_ = folders.SysData;
  user_documents_folder_ = folders.UserDocuments;

  DirDBRoot = CombinePath(folders.DocumentsData, UpperCaseStr("DB"));
  DirDBBackups = CombinePath(DirDBRoot, UpperCaseStr("_DB backups"));
  for (size_t i = 0; i < kDefaultDirCount; ++i) {
    const std::string sub = kDefaultDirSubFolders[i];
    dirs_[i].Stored = sub.empty() ? folders.DocumentsData : CombinePath(folders.DocumentsData, UpperCaseStr(sub));
    dirs_[i].Fallback = dirs_[i].Stored;
    dirs_[i].UseFallback = false;
  }

  PrimaryObjView = 0;
  WarnIfNoProject = true;
  WarnOnDivByZero = true;
  NoProjectWarningDone = false;
  Autosave = 1;
  AutoCompress = 1;
  CloseKuvoQuestion = true;
  Precision = 3;
  PrecisionFmt = "%." + IntToText(Precision) + "g";
  PrecisionNum = static_cast<float>(std::pow(10.0f, static_cast<float>(Precision)));
  for (TFont* font : {&DefPlanFont, &DefPlanPrcFont, &DefPlanFlowFont, &DefPlanCmntFont}) {
    font->Color = clBlack;
    font->Style = 0;
    font->Name = DefaultFontName;
    font->SetSize(8);
  }
  DefPlanFont.SetSize(14);
  DefPlanQuantityGuid = GuidOrNull(kDefaultQuantityGuidText);
  DefPlanMaxFW = 40;
  DefPlanBkgColor = clWhite;
  PlanGridSize = 5;
  PercentPrecision = 3;
  PercentPrecisionFmt = "%." + IntToText(PercentPrecision) + "g";
  PercentPrecisionNum = std::pow(10.0, PercentPrecision);
  WFree = true;
  DefBalanceQuantityGuid = DefPlanQuantityGuid;
  WPA_TH1 = 0.1;
  WPA_TH2 = 0.001;
  WPA_TH3 = 0.0;
  WPA_Color1 = clMaroon;
  WPA_Color2 = clWindowText;
  WPA_Color3 = clGray;
  WPA_InvisibleLines = true;
  WPA_InvisibleCols = true;
  KuvoDisabledCellBackground = BlendRGB(kButtonFaceRGB, clBlack, 10, 1);
  InitPInstGroups = true;
  DashShownObjectsCount = 5;
  DefDashboards.Strings = FindFiles("*.dsb", sys_data_folder_, false);
  PMBoxHeight = 30;
  PMBoxColor = 0xDDFFFF;
  PMBoxFrameColor = clBlack;
  PMHorzSpacing = 70;
  PMVertSpacing = 10;
  PMIsPartOfColor = clNavy;
  PMPrecedenceColor = clOlive;
  PMConnectionColor = clGreen;
  PMIsPartOfIntensity = 100;
  PMPrecedenceIntensity = 50;
  PMConnectionIntensity = 100;
  PMIsPartOfWidth = 3;
  PMPrecedenceWidth = 1;
  PMConnectionWidth = 2;
  FuncDGroupsEnabled = true;
  FuncISOSettingsEnabled = true;
  owProcessIOSetFactorTo1 = false;
  owProcessShowInformation = true;
  owProcessT9ProposalsTFlow = true;
  PortalNumberRecentlyUsedObjects = 5;
  InformExportDashboardToZRM = true;
  SearchwinShowDuplicateGUIDMsg = true;
  DefDashBoardsMerged = false;
  ExportFileBehavior = TExportFileBehavior::OpenFile;
  LastUser = "System";
  AutoLogon = false;
  LastProject.Strings.clear();
  server_settings_->SetServerURL("");
  server_settings_->SetUsername("");
  server_settings_->SetPassword("");
  UsePKI = false;
  PathToPKIDLL.clear();
  UsePKIDLL = false;
}

void TKuvoSettings::ValidateDefaultDirs() {
  for (TDefaultDirState& dir : dirs_) {
    if (TryForceDirectories(dir.Stored)) continue;
    dir.UseFallback = true;
    if (TryForceDirectories(dir.Fallback)) continue;
    dir.Stored = user_documents_folder_;
    dir.UseFallback = false;
  }
}

void TKuvoSettings::InitDefaultDashboards() {
  std::vector<std::string>& list = DefDashboards.Strings;
  for (size_t i = list.size(); i-- > 0;)
    if (FindPos("SysData", list[i], 1, true) > 0) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  for (std::string& file : FindFiles("*.dsb", sys_data_folder_, false)) list.push_back(std::move(file));
  DefDashBoardsMerged = true;
}

std::string TKuvoSettings::DefaultDir(TDefaultDir which) const {
  const TDefaultDirState& dir = dirs_[which];
  return dir.UseFallback ? dir.Fallback : dir.Stored;
}

std::string TKuvoSettings::DefPlanQuantityGuidString() const { return GuidToStr(DefPlanQuantityGuid); }
void TKuvoSettings::SetDefPlanQuantityGuidString(const std::string& text) { DefPlanQuantityGuid = GuidOrNull(text); }
std::string TKuvoSettings::DefBalanceQuantityGuidString() const { return GuidToStr(DefBalanceQuantityGuid); }
void TKuvoSettings::SetDefBalanceQuantityGuidString(const std::string& text) {
  DefBalanceQuantityGuid = GuidOrNull(text);
}

// ---------------------------------------------------------------- the process-wide object

namespace {

// Forgets the process-wide settings when their container frees them.
class TSettingsInstanceRef : public TComponent {
 public:
  TKuvoSettings* settings = nullptr;

  void Set(TKuvoSettings* next) {
    if (settings != nullptr) RemoveFreeNotification(settings);
    settings = next;
    if (settings != nullptr) FreeNotification(settings);
  }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove && component == settings) settings = nullptr;
  }
};

TSettingsInstanceRef& InstanceRef() {
  static TSettingsInstanceRef ref;
  return ref;
}

}  // namespace

TKuvoSettings& TKuvoSettings::Instance() {
  TSettingsInstanceRef& ref = InstanceRef();
  if (ref.settings == nullptr) {
    RegisterProgramSettingsClasses();
    ref.Set(&OpenKuvoSettings(TOptionsStore::Instance()));
  }
  return *ref.settings;
}

void RegisterProgramSettingsClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterComponentClass<TKuvoSettings>("Vx.Administration.KuvoSettings.TKuvoSettings");
    RegisterComponentClass<TGWServerSettings>("Vx.Groupware.Connection.ServerSettings.TGWServerSettings");
    RegisterComponentClass<TFormOptions>("Vx.Options.Form.TFormOptions");
  });
}

namespace settings_internal {

TComponent* FindRegisteredOption(TOptionsStore& store, const TOptionsKey& key, TComponent& fresh) {
  TComponent* found = store.GetOption(key);
  auto* kept = dynamic_cast<TUnregisteredComponent*>(found);
  if (kept == nullptr || !SameText(kept->ClassName(), fresh.ClassName())) return found;
  // Read before its class was registered: made a real object in the same
  // container, with everything that was read.
  TSerializer::ReadStreamObject(kept->Streamed(), fresh);
  IApplicationOptions* container = store.FindReadStore(key);
  return container->SetOption(key.GetSafeKey(), fresh);
}

}  // namespace settings_internal

TKuvoSettings& GetOrCreateKuvoSettings(TOptionsStore& store) {
  return GetOrCreateSettingsObject<TKuvoSettings>(store, "KuvoSettings");
}

TKuvoSettings& OpenKuvoSettings(TOptionsStore& store) {
  TKuvoSettings& settings = GetOrCreateKuvoSettings(store);
  settings.ValidateDefaultDirs();
  if (!settings.DefDashBoardsMerged) settings.InitDefaultDashboards();
  return settings;
}

}  // namespace kuvo
