// The review frame's test fixture, for the frame's logic and its window: a
// process-like object keeping its string properties, a host that records
// what the frame asks of its form, users and a citation found through a
// small object cache, and the frame on a record read from a text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/ilcd_review_frame.h"
#include "model/core/citation.h"
#include "model/core/object_cache_interface.h"
#include "model/core/user.h"
#include "support/fake_object_cache.h"
#include "support/message_capture.h"
#include "support/param_owner.h"

namespace kuvo::test {

// A process-like object that keeps its string properties.
class TDocumentedObject : public TTestParamOwner {
 public:
  std::string GetStringProperty(int32_t index) const override {
    auto found = texts.find(index);
    return found == texts.end() ? std::string() : found->second;
  }
  void SetStringProperty(int32_t index, const std::string& text) override { texts[index] = text; }
  std::map<int32_t, std::string> texts;
};

class TFakeHost : public IReviewFrameHost {
 public:
  TKuvoObject* CurrentObject() override { return object; }
  bool IsReadOnly() override { return read_only; }
  bool CanEdit(TKuvoObject*) override { return true; }
  void SetModified(bool value) override { modified += value ? 1 : 0; }
  void OpenObject(TKuvoObject* o) override { opened.push_back(o); }
  TKuvoObject* CreateNewCitation() override { return new_citation; }
  TKuvoObject* SearchCitation() override { return found_citation; }

  TKuvoObject* object = nullptr;
  bool read_only = false;
  int modified = 0;
  std::vector<TKuvoObject*> opened;
  TKuvoObject* new_citation = nullptr;
  TKuvoObject* found_citation = nullptr;
};

// Users found by their display text, citations by name.
class TLookupCache : public TFakeObjectCache {
 public:
  TKuvoObject* FindObjectByDisplayName(std::string_view text, int32_t) override {
    for (TKuvoObject* user : users)
      if (user->GetDisplayNameWithType() == text) return user;
    return nullptr;
  }
  TKuvoObject* ResolveObjectByName(std::string_view name, TObjectType kind) override {
    for (TKuvoObject* citation : citations)
      if (kind == TObjectType::Citation && citation->GetName() == name) return citation;
    return nullptr;
  }
  std::vector<TKuvoObject*> users, citations;
};

class ReviewFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = GetObjectCache();
    SetObjectCache(&cache_);
    for (const char* name : {"Ann", "Bob"}) {
      auto user = std::make_unique<TUser>();
      user->SetName(name);
      cache_.users.push_back(user.get());
      users_.push_back(std::move(user));
    }
    report_.SetName("Audit 2024");
    cache_.citations.push_back(&report_);
    host_.object = &object_;
  }
  void TearDown() override { SetObjectCache(previous_); }

  // The frame on a record read from `text`.
  void Open(const std::string& text) {
    object_.texts[kILCDTextProperty] = text;
    frame_.SetValidation(std::make_unique<TILCDValidation>(&object_, text, kILCDTextVersion));
    frame_.BuildReviewControls();
  }
  std::string Stored() { return object_.texts[kILCDTextProperty]; }

  IObjectCache* previous_ = nullptr;
  TLookupCache cache_;
  std::vector<std::unique_ptr<TUser>> users_;
  TCitation report_;
  TDocumentedObject object_;
  TFakeHost host_;
  TILCDReviewFrame frame_{&host_};
  TMessageRecorder messages_;
};

}  // namespace kuvo::test
