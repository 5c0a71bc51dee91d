// Name resolution of the object cache: qualified names (formula references,
// importers), names within a folder kind, global parameters by short name,
// the cached counterparts of foreign objects and folders, rating texts, and
// the evaluation state of the global parameters.
#include <algorithm>
#include <array>

#include "foundation/collation.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/text_scanner.h"
#include "model/cache/object_cache.h"
#include "model/cache/plan_services.h"
#include "model/core/folder.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"

namespace kuvo {

namespace {

constexpr int32_t kProcessOrPlan = -3000;
// The built-in top folder (built-in folder 3) and a further built-in folder
// whose objects the name resolution treats as one kind.
constexpr TGUID kBuiltInTopFolderGuid{0x9B8AF5FD, 0x0991, 0x4251, {0x94, 0xD2, 0x29, 0x64, 0xD7, 0x86, 0x1C, 0x6D}};
constexpr TGUID kResolutionKindFolderGuid{
    0xECC6F37B, 0x3C4E, 0x48A2, {0x84, 0x3D, 0x0C, 0x01, 0xCD, 0x8F, 0x4E, 0x8F}};
constexpr size_t kMaxWorkerFlowCandidates = 8;

// The leading part of `text` quoted with `quote`, doubled quotes made
// single; empty unless the text starts with the quote.
std::string ExtractQuoted(std::string_view text, char quote) {
  if (text.empty() || text.front() != quote) return {};
  return DequoteStr(text, quote);
}

int32_t RootOf(TObjectType kind) { return Ord(kind) * kTypeIdFactor; }

}  // namespace

// ---------------------------------------------------------------- qualified names

TObjectCache::TQualifiedName TObjectCache::SplitQualifiedName(std::string_view text) {
  TQualifiedName result;
  std::string_view rest = text;
  const size_t last_dot = rest.rfind('.');
  if (last_dot != std::string_view::npos) {
    size_t quote = rest.rfind('\'');
    if (quote == std::string_view::npos) quote = rest.rfind('"');
    if (quote == std::string_view::npos || quote < last_dot) {
      const char digit = last_dot + 1 < rest.size() ? rest[last_dot + 1] : '\0';
      if (digit >= '0' && digit <= '9') {
        result.Occurrence = digit - '0';
        rest = rest.substr(0, last_dot);
      }
    }
  }
  const size_t apostrophe = rest.find('\'');
  const size_t double_quote = rest.find('"');
  std::string quoted;
  if (apostrophe == std::string_view::npos && double_quote == std::string_view::npos)
    quoted = std::string(rest);
  else if (apostrophe != std::string_view::npos && (double_quote == std::string_view::npos || apostrophe < double_quote))
    quoted = ExtractQuoted(rest, '\'');
  else
    quoted = ExtractQuoted(rest, '"');
  result.Name = TrimWhite(RemoveBracketSuffix(quoted));
  result.Folder = TrimWhite(ExtractBracketSuffix(quoted));
  return result;
}

TKuvoObject* TObjectCache::FindGlobalParameterByShortName(std::string_view text) {
  const TKuvoObjectList* list = GetObjectList(kGlobalParameterTypeCode);
  if (list == nullptr) return nullptr;
  for (TKuvoObject* object : *list) {
    const auto* global = dynamic_cast<const TGlobalParam*>(object);
    if (global != nullptr && object->GetVisible() && SameText(global->GetShortName(), text)) return object;
  }
  return nullptr;
}

TKuvoObject* TObjectCache::FindObjectByQualifiedName(std::string_view text, std::span<const TObjectType> kinds) {
  TQualifiedName split = SplitQualifiedName(text);
  std::string name = split.Name;
  std::string folder_text = split.Folder;
  const int32_t k = split.Occurrence;
  TKuvoObject* result = nullptr;

  const bool global = std::find(kinds.begin(), kinds.end(), TObjectType::GlobalParameter) != kinds.end();
  if (global) {
    result = FindGlobalParameterByShortName(text);
  } else {
    size_t t = 0;
    while (t < kinds.size()) {
      const int32_t type_code = RootOf(kinds[t]);
      IFolder* folder = folder_text.empty() ? nullptr : FindTypeByName(folder_text, kinds[t], false);
      TKuvoObject* provisional = FindObjectByName(name, type_code);
      TKuvoObject* counted = nullptr;
      int32_t count = 0;
      for (TKuvoObject* candidate = provisional; candidate != nullptr;
           candidate = FindNextObjectByName(name, candidate)) {
        if (!SameText(candidate->GetName(), name)) continue;
        if (folder != nullptr && candidate->GetTypeId() != folder->GetId()) continue;
        ++count;
        if (k == 0 || count == k) {
          counted = candidate;
          break;
        }
      }
      if (counted != nullptr) {
        result = counted;
        break;
      }
      if (k >= 1) provisional = nullptr;
      const bool last = t + 1 == kinds.size();
      if (provisional == nullptr && !last) {
        ++t;
        continue;
      }
      if (folder_text.empty()) {
        result = provisional;
        break;
      }
      // The bracket group may belong to the name itself: search this kind
      // again with the whole text, and the following kinds with it too.
      name = text.size() > 1 && (text.front() == '\'' || text.front() == '"') ? ExtractQuoted(text, text.front())
                                                                             : std::string(text);
      folder_text.clear();
    }
  }
  for (size_t t = 0; result == nullptr && t < kinds.size(); ++t)
    result = FindObjectByExactName(name, RootOf(kinds[t]));
  for (size_t t = 0; result == nullptr && t < kinds.size(); ++t) result = FindObjectByName(text, RootOf(kinds[t]));
  return result;
}

// ---------------------------------------------------------------- names within a folder kind

TKuvoObject* TObjectCache::ResolveObjectByName(std::string_view name, TObjectType kind) {
  return ResolveObjectByName(name, RootOf(kind), false, false);
}

TKuvoObject* TObjectCache::ResolveObjectByName(std::string_view text, int32_t type_code, bool interactive,
                                               bool restrict) {
  // 1. The start folder and 2. the folder kind.
  TKuvoType* start = nullptr;
  if (type_code == kProcessOrPlan) {
    start = FindType(kProcessTypeCode);
  } else {
    start = FindType(type_code);
    if (start == nullptr) start = FindType(GetLongTypeID(type_code));
  }
  auto* top = dynamic_cast<TKuvoType*>(TTypeCache::GetTypeByGuid(kBuiltInTopFolderGuid));
  auto* machine = dynamic_cast<TKuvoType*>(TTypeCache::GetTypeByGuid(kMachineFlowFolderGuid));
  auto* personnel = dynamic_cast<TKuvoType*>(TTypeCache::GetTypeByGuid(kPersonnelFlowFolderGuid));
  auto* special = dynamic_cast<TKuvoType*>(TTypeCache::GetTypeByGuid(kResolutionKindFolderGuid));
  TKuvoType* kind = nullptr;
  if (start != nullptr) {
    if (HasAncestorWithGuid(start, kBuiltInTopFolderGuid))
      kind = top;
    else if (restrict && HasAncestorWithGuid(start, kMachineFlowFolderGuid))
      kind = machine;
    else if (restrict && HasAncestorWithGuid(start, kPersonnelFlowFolderGuid))
      kind = personnel;
    else if (special != nullptr && IsTypeInFolder(start, special->GetId()))
      kind = special;
  }

  // 3. Candidates: objects whose name begins with the name.
  const std::string folder_text = ExtractBracketSuffix(text);
  const std::string name = RemoveBracketSuffix(text);
  const auto first_of = [&](std::string_view n) -> TKuvoObject* {
    if (type_code != kProcessOrPlan) return FindObjectByName(n, type_code);
    TKuvoObject* process = FindObjectByName(n, kProcessTypeCode);
    return process != nullptr ? process : FindObjectByName(n, kPlanTypeCode);
  };
  const auto next_of = [&](TKuvoObject* previous) -> TKuvoObject* {
    TKuvoObject* next = FindNextObjectByName(name, previous);
    if (next == nullptr && type_code == kProcessOrPlan && previous->GetSTypeId() == Ord(TObjectType::Process))
      next = FindObjectByName(name, kPlanTypeCode);
    return next;
  };
  TKuvoObject* c = text.empty() ? nullptr : first_of(name);
  bool ambiguous = text.empty();

  if (c != nullptr && kind != nullptr && (kind == machine || kind == personnel)) {
    // 4. Worker flows: only flows in the kind's folder count, and taking one
    // of them would need the user's consent.
    std::vector<TKuvoObject*> collected;
    TKuvoObject* candidate = c;
    for (; candidate != nullptr && collected.size() < kMaxWorkerFlowCandidates; candidate = next_of(candidate))
      if (ContainsFolder(kind, FindType(candidate->GetTypeId()))) collected.push_back(candidate);
    c = collected.empty() ? nullptr : collected.back();
    if (c != nullptr && !interactive) {
      AppendToMessageLog("Name \"" + std::string(text) + "\" matches " + IntToText(collected.size()) +
                         " existing flow(s); without a user to confirm, none was taken.");
      c = nullptr;
    }
    if (c != nullptr && collected.size() > 1) c = nullptr;  // the search window decides; there is none
    return c;
  }

  // 5. The general case.
  const auto acceptable = [&](TKuvoObject* candidate) {
    if (!folder_text.empty()) {
      const std::string path = GetTypePath(candidate->GetTypeId());
      if (!FoldCase(path).starts_with(FoldCase(folder_text))) return false;
    }
    if (!restrict) return true;
    if (kind != nullptr) return candidate->IsOfType(kind->GetId());
    return !candidate->IsOfTypeByGuid(kBuiltInTopFolderGuid) && !candidate->IsOfTypeByGuid(kMachineFlowFolderGuid) &&
           !candidate->IsOfTypeByGuid(kPersonnelFlowFolderGuid);
  };
  const auto exact = [&](TKuvoObject* candidate) {
    return !folder_text.empty() && SameText(candidate->GetName(), name);
  };
  while (c != nullptr && !acceptable(c)) c = next_of(c);
  if (c != nullptr && !exact(c)) {
    for (TKuvoObject* candidate = next_of(c); candidate != nullptr && !exact(c); candidate = next_of(candidate)) {
      if (!acceptable(candidate)) continue;
      ambiguous = true;
      if (exact(candidate)) {
        c = candidate;
        ambiguous = false;
      }
    }
  }
  if (ambiguous && c != nullptr) {
    AppendToMessageLog("Name \"" + std::string(text) + "\" matches several objects; none was taken.");
    c = nullptr;
  }
  // 6. Nothing found: the not-found handling and the search window of the
  // desktop program do not exist here; the answer stays nil.
  // 7. A flow outside its folder kind is refused.
  if (c != nullptr && restrict && c->GetSTypeId() == Ord(TObjectType::Flow)) {
    const bool outside = kind != nullptr ? !c->IsOfType(kind->GetId())
                                         : c->IsOfTypeByGuid(kBuiltInTopFolderGuid) ||
                                               c->IsOfTypeByGuid(kMachineFlowFolderGuid) ||
                                               c->IsOfTypeByGuid(kPersonnelFlowFolderGuid);
    if (outside) {
      ShowWarningMessage("The object can't be inserted.");
      return nullptr;
    }
  }
  return c;
}

// ---------------------------------------------------------------- counterparts and ratings

TKuvoObject* TObjectCache::FindCachedInstance(TKuvoObject* object) {
  if (object == nullptr) return nullptr;
  const int32_t link = object->GetOriginalId();
  TKuvoObject* result = nullptr;
  if (link == -1) {
    result = object;
  } else if (link > 0) {
    result = GetObjectById(link, object->GetTypeId());
  } else if (link == 0) {
    TKuvoObject* found = IsNullGuid(object->GetGuid()) ? nullptr : GetObjectByGuid(object->GetGuid(), object->GetTypeId());
    if (found != nullptr && found != object) {
      object->SetOriginalId(found->GetId());
      result = found;
    }
  }
  auto* flow = dynamic_cast<ICacheFlowConversions*>(object);
  auto* counterpart = dynamic_cast<ICacheFlowConversions*>(result);
  if (flow != nullptr && counterpart != nullptr && flow != counterpart &&
      (flow->GetExchangeUseFlag() || counterpart->GetExchangeUseFlag())) {
    flow->SetExchangeUseFlag(true);
    counterpart->SetExchangeUseFlag(true);
  }
  return result;
}

IFolder* TObjectCache::FindCachedFolder(TKuvoType* folder) {
  if (folder == nullptr) return nullptr;
  const int32_t link = folder->GetMatchId();
  if (link == -1) return folder;
  if (link > 0) return GetTypeById(link);
  if (link < 0 || IsNullGuid(folder->GetGuid())) return nullptr;
  IFolder* found = GetTypeByGuid(folder->GetGuid());
  if (found != nullptr) folder->SetMatchId(found->GetId());
  return found;
}

std::string TObjectCache::GetRatingText(uint32_t rating) {
  constexpr int32_t kRatingFolderId = 900001;
  std::array<std::string, 4> texts;
  texts.fill(UndefinedEntryText());
  TKuvoObject* indicator = GetFirstObjectInFolder(kRatingFolderId);
  for (size_t n = 0; n < texts.size() && indicator != nullptr; ++n) {
    texts[n] = indicator->GetDisplayName();
    indicator = GetNextObjectInFolder(indicator);
  }
  if (rating == 0) return "(" + UndefinedEntryText() + ")";
  const std::array<uint32_t, 4> bytes{rating >> 24, (rating >> 16) & 0xFF, (rating >> 8) & 0xFF, rating & 0xFF};
  const auto non_zero = std::count_if(bytes.begin(), bytes.end(), [](uint32_t b) { return b != 0; });
  // The first of the largest bytes: the more significant one wins a tie.
  const size_t largest = static_cast<size_t>(std::max_element(bytes.begin(), bytes.end()) - bytes.begin());
  if (non_zero == 1) return texts[largest];
  return "(" + texts[largest] + ")";
}

// ---------------------------------------------------------------- global parameters

void TObjectCache::SetGlobalParametersChangeState(uint8_t state) {
  const TKuvoObjectList* list = GetObjectList(kGlobalParameterTypeCode);
  if (list == nullptr) return;
  for (TKuvoObject* object : *list)
    if (auto* global = dynamic_cast<TParametrizedKuvoObject*>(object)) global->GetParameters().SetStates(state);
}

}  // namespace kuvo
