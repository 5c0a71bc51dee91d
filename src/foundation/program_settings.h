// The program settings (`TKuvoSettings`): default folders of the data file
// kinds, number formats, plan fonts and colours, product-model diagram
// settings, dashboards, the last user and projects, and the collaboration
// server's settings. One process-wide object lives in the options store
// (options_store.h) under the key "KuvoSettings" and is written to
// "settings.config" with the other settings when the program ends; its
// published properties, in declared order, are the keys of that file.
//
// Stored-when rules of the file: integers, Booleans, colours and
// enumerations always; texts when not empty; floats when not 0; the fonts
// as "DefPlanFont.Color", ".Height", ".Name", ".Style"; string lists as
// "<name>.Strings" when not empty; the server settings as a child object
// named "TGWServerSettings".
//
// Secrets: the server password is kept in the file only encrypted with the
// stored-text encryption (text_encryption.h), as "EncryptedPassword". A
// clear "Password" of an older file is still read and is written encrypted
// the next time. The password never appears in a message, a log line or a
// debug text.
//
// Folders: the defaults come from the special folders of system_info.h
// (documents data, all-users data, user documents) and the system data
// folder beside the program; `SetKuvoSettingsFolders` replaces them (tests,
// programs embedding the engine).
//
// Threads: main thread only (as the options store). The formula evaluator
// keeps its own thread-safe copy of WarnOnDivByZero; whoever changes the
// setting passes it on there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/component.h"
#include "foundation/guid.h"
#include "foundation/options_store.h"

namespace kuvo {

// ---------------------------------------------------------------- colours

// A colour $00BBGGRR, or a system colour ($FF000000 + the system colour's
// index), or one of the two special values clNone and clDefault.
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The colour's name ("clWhite", "clBtnFace" ...); "" for a colour without one.
std::string ColorToIdent(TColor color);
// The colour of a name, ignoring case; nullopt for an unknown name.
std::optional<TColor> IdentToColor(std::string_view ident);

// A colour property: written as its name when it has one ("clWhite"),
// else as an integer; reads both.
struct TColorCodec {
  using Type = TColor;
  static constexpr bool kZeroDefault = false;
  TStreamValue Encode(TColor value) const;
  TColor Decode(const TStreamValue& value) const;
};

// ---------------------------------------------------------------- fonts

// The font name a new font carries: the desktop's generic sans-serif family.
inline constexpr const char* kDefaultFontName = "Sans";
// Fonts are measured at this resolution: Height is in pixels (negative: the
// character height without internal leading), Size in points.
inline constexpr int kFontPixelsPerInch = 96;

enum TFontStyle : uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

// A font description (no drawing: the plan editor turns it into its
// toolkit's font). Published: Color, Height, Name, Style.
class TFont : public TPersistent {
 public:
  TColor Color = clBlack;
  int32_t Height = -11;  // 8 points
  std::string Name = kDefaultFontName;
  uint64_t Style = 0;  // bits of TFontStyle

  std::string ClassName() const override { return "TFont"; }
  static const TPropList& ClassProperties();
  const TPropList& Properties() const override { return ClassProperties(); }
  void Assign(const TPersistent& source) override;

  // Points from and to Height, rounded as the desktop does (14 <-> -19).
  int32_t Size() const;
  void SetSize(int32_t points);
  bool HasStyle(TFontStyle style) const { return (Style >> style) & 1u; }
};

// ---------------------------------------------------------------- server settings

// The collaboration server's address and credentials. Owned by the program
// settings (named after its class, "TGWServerSettings") or by whoever
// creates one. Password() is the clear text and lives in memory only; the
// file holds EncryptedPassword.
class TGWServerSettings : public TComponent {
 public:
  TGWServerSettings();

  std::string ClassName() const override { return "TGWServerSettings"; }
  static const TPropList& ClassProperties();
  const TPropList& Properties() const override { return ClassProperties(); }
  // From another server settings object: every value; else EConvertError.
  void Assign(const TPersistent& source) override;

  const std::string& ServerURL() const { return server_url_; }
  void SetServerURL(std::string url) { server_url_ = std::move(url); }
  const std::string& Username() const { return username_; }
  void SetUsername(std::string name) { username_ = std::move(name); }
  const std::string& Password() const { return password_; }
  // Keeps the clear text and its encrypted form. ETextEncryptionError when
  // the crypto library fails.
  void SetPassword(std::string password);

  // The stored form: Base64 of the encrypted text ("" for no password).
  const std::string& EncryptedPassword() const { return encrypted_password_; }
  // Takes a stored form. One that cannot be decrypted (another key, a
  // damaged text) is kept as it is, so that it is written back unchanged,
  // and the password reads as empty (PasswordUnreadable).
  void SetEncryptedPassword(std::string stored);
  bool PasswordUnreadable() const { return password_unreadable_; }

 private:
  std::string server_url_;
  std::string username_;
  std::string password_;
  std::string encrypted_password_;
  bool password_unreadable_ = false;
};

// ---------------------------------------------------------------- folders

// The folders the settings' defaults are made of.
struct TKuvoSettingsFolders {
  std::string DocumentsData;  // sfDocumentsData
  std::string AllUsersData;   // sfAllUsersData
  std::string UserDocuments;  // sfDocuments: last resort of the default folders
  std::string SysData;        // GetSysDataFolder()
};

// The program folder combined with "SysData", with a trailing '/'.
std::string GetSysDataFolder();
// The folders set by SetKuvoSettingsFolders, else those of the system.
TKuvoSettingsFolders GetKuvoSettingsFolders();
// Replaces the folders for settings objects made from now on; nullopt
// goes back to the system's.
void SetKuvoSettingsFolders(std::optional<TKuvoSettingsFolders> folders);

// ---------------------------------------------------------------- TKuvoSettings

enum class TExportFileBehavior : uint8_t { DoNothing = 0, OpenFile = 1, OpenFolder = 2 };

// The GUID of the built-in default quantity.
inline constexpr const char* kDefaultQuantityGuidText = "{7E18D0AD-E78E-47A0-8E96-1C0A581902E2}";

class TKuvoSettings : public TOptionsBase {
 public:
  // The seven default folders with a fallback, in the order they are checked.
  enum TDefaultDir : uint8_t { ddDSB, ddZRV, ddZRX, ddZRP, ddZRM, ddZPR, ddOther };
  static constexpr size_t kDefaultDirCount = 7;

  // Every default (InitDefaults) with the folders of GetKuvoSettingsFolders.
  TKuvoSettings();

  // The process-wide settings: found in the process-wide options store under
  // "KuvoSettings" (location Auto) or created there with the defaults in
  // the user store; then ValidateDefaultDirs, and InitDefaultDashboards
  // while DefDashBoardsMerged is false. The object belongs to its store
  // container; when that frees it (program end, TOptionsStore::FreeInstance,
  // a database container going away) the next call finds it again.
  static TKuvoSettings& Instance();

  std::string ClassName() const override { return "TKuvoSettings"; }
  static const TPropList& ClassProperties();
  const TPropList& Properties() const override { return ClassProperties(); }

  // Sets every property to its default.
  void InitDefaults();
  // For each default folder (DSB, ZRV, ZRX, ZRP, ZRM, ZPR, Other): create it
  // with its parents; when that fails use its fallback (creating it); when
  // that fails too the stored folder becomes the user's documents folder.
  // Never raises, shows nothing.
  void ValidateDefaultDirs();
  // Drops the entries of DefDashboards that contain "SysData" (ignoring
  // case), appends the "*.dsb" files of the system data folder and sets
  // DefDashBoardsMerged.
  void InitDefaultDashboards();

  // The default folder to use: the fallback while it is in use, else the
  // stored folder. The file always keeps the stored (user's) folder.
  std::string DefaultDir(TDefaultDir which) const;
  const std::string& StoredDefaultDir(TDefaultDir which) const { return dirs_[which].Stored; }
  const std::string& FallbackDefaultDir(TDefaultDir which) const { return dirs_[which].Fallback; }
  bool UsesFallbackDir(TDefaultDir which) const { return dirs_[which].UseFallback; }
  void SetDefaultDir(TDefaultDir which, std::string folder) { dirs_[which].Stored = std::move(folder); }

  std::string DirDefaultDSB() const { return DefaultDir(ddDSB); }
  std::string DirDefaultZRV() const { return DefaultDir(ddZRV); }
  std::string DirDefaultZRX() const { return DefaultDir(ddZRX); }
  std::string DirDefaultZRP() const { return DefaultDir(ddZRP); }
  std::string DirDefaultZRM() const { return DefaultDir(ddZRM); }
  std::string DirDefaultZPR() const { return DefaultDir(ddZPR); }
  std::string DirDefaultOther() const { return DefaultDir(ddOther); }

  // The GUID properties as text: 38 characters in braces; a text that is
  // no GUID gives the null GUID.
  std::string DefPlanQuantityGuidString() const;
  void SetDefPlanQuantityGuidString(const std::string& text);
  std::string DefBalanceQuantityGuidString() const;
  void SetDefBalanceQuantityGuidString(const std::string& text);

  // Not stored.
  std::string AllUsersDataFolder;
  std::string DefaultFontName = kDefaultFontName;

  // Stored, in the file's order (the default folders above sit between
  // DirDBBackups and PrimaryObjView).
  std::string DirDBRoot;
  std::string DirDBBackups;
  int32_t PrimaryObjView = 0;
  bool WarnIfNoProject = true;
  // "Error: Division by zero." is shown while on; the engine turns it off
  // before it loads a model.
  bool WarnOnDivByZero = true;
  bool NoProjectWarningDone = false;
  int32_t Autosave = 1;
  int32_t AutoCompress = 1;
  bool CloseKuvoQuestion = true;
  int32_t Precision = 3;
  // The format of displayed numbers, "%.3g" (see FormatPrecision in number_text.h).
  std::string PrecisionFmt = "%.3g";
  double PrecisionNum = 1000.0;
  TFont DefPlanFont;
  TFont DefPlanPrcFont;
  TFont DefPlanFlowFont;
  TFont DefPlanCmntFont;
  TGUID DefPlanQuantityGuid{};
  int32_t DefPlanMaxFW = 40;
  TColor DefPlanBkgColor = clWhite;
  int32_t PlanGridSize = 5;
  int32_t PercentPrecision = 3;
  std::string PercentPrecisionFmt = "%.3g";
  double PercentPrecisionNum = 1000.0;
  bool WFree = true;
  TGUID DefBalanceQuantityGuid{};
  double WPA_TH1 = 0.1;
  double WPA_TH2 = 0.001;
  double WPA_TH3 = 0.0;
  TColor WPA_Color1 = clMaroon;
  TColor WPA_Color2 = clWindowText;
  TColor WPA_Color3 = clGray;
  bool WPA_InvisibleLines = true;
  bool WPA_InvisibleCols = true;
  TColor KuvoDisabledCellBackground = 0;
  bool InitPInstGroups = true;
  int32_t DashShownObjectsCount = 5;
  TStringList DefDashboards;
  int32_t PMBoxHeight = 30;
  TColor PMBoxColor = 0xDDFFFF;
  TColor PMBoxFrameColor = clBlack;
  int32_t PMHorzSpacing = 70;
  int32_t PMVertSpacing = 10;
  TColor PMIsPartOfColor = clNavy;
  TColor PMPrecedenceColor = clOlive;
  TColor PMConnectionColor = clGreen;
  int32_t PMIsPartOfIntensity = 100;
  int32_t PMPrecedenceIntensity = 50;
  int32_t PMConnectionIntensity = 100;
  int32_t PMIsPartOfWidth = 3;
  int32_t PMPrecedenceWidth = 1;
  int32_t PMConnectionWidth = 2;
  bool FuncDGroupsEnabled = true;
  bool FuncISOSettingsEnabled = true;
  bool owProcessIOSetFactorTo1 = false;
  bool owProcessShowInformation = true;
  bool owProcessT9ProposalsTFlow = true;
  int32_t PortalNumberRecentlyUsedObjects = 5;
  bool InformExportDashboardToZRM = true;
  bool SearchwinShowDuplicateGUIDMsg = true;
  bool DefDashBoardsMerged = false;
  TExportFileBehavior ExportFileBehavior = TExportFileBehavior::OpenFile;
  std::string LastUser = "System";
  bool AutoLogon = false;
  TStringList LastProject;
  bool UsePKI = false;
  std::string PathToPKIDLL;
  bool UsePKIDLL = false;

  // The owned server settings (child component "TGWServerSettings").
  TGWServerSettings& ServerSettings() const { return *server_settings_; }

 private:
  struct TDefaultDirState {
    std::string Stored;
    std::string Fallback;
    bool UseFallback = false;
  };
  std::array<TDefaultDirState, kDefaultDirCount> dirs_{};
  TGWServerSettings* server_settings_ = nullptr;  // owned as a component
  std::string sys_data_folder_;
  std::string user_documents_folder_;
};

// Registers TKuvoSettings, TGWServerSettings and TFormOptions for reading
// by class name (idempotent). Start-up calls it before the options store
// is first used; the constructors call it too.
void RegisterProgramSettingsClasses();

// The options store's object of that key as a T (Auto: search order of the
// store), or a new T with its defaults stored at the write location. An
// object that was read before T was registered (kept as an unregistered
// component of T's class name) becomes a T in its container. EInvalidCast
// "Invalid class typecast" for an object of another class.
template <class T>
T& GetOrCreateSettingsObject(TOptionsStore& store, const TOptionsKey& key);

// The settings of a store, first-start defaults included: GetOrCreate under
// "KuvoSettings", ValidateDefaultDirs, InitDefaultDashboards when not merged.
TKuvoSettings& OpenKuvoSettings(TOptionsStore& store);
TKuvoSettings& GetOrCreateKuvoSettings(TOptionsStore& store);


// ---------------------------------------------------------------- implementation

namespace settings_internal {
// The stored object, after turning an unregistered one of `fresh`'s class
// into `fresh` (copied into its container); nullptr when the key has none.
TComponent* FindRegisteredOption(TOptionsStore& store, const TOptionsKey& key, TComponent& fresh);
}  // namespace settings_internal

template <class T>
T& GetOrCreateSettingsObject(TOptionsStore& store, const TOptionsKey& key) {
  T fresh;
  TComponent* found = settings_internal::FindRegisteredOption(store, key, fresh);
  if (found == nullptr) found = store.SetOption(key, fresh);
  T* typed = dynamic_cast<T*>(found);
  if (typed == nullptr) throw EInvalidCast("Invalid class typecast");
  return *typed;
}

}  // namespace kuvo
