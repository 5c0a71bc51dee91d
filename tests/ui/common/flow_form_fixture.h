// A flow editor form over the flows of tests/data/model/flows/flow_model.zrm,
// loaded into a registered object cache, for the tests of the base form,
// its copy and paste and its layout.
//
// The form shows: the name (key), the comment (multi-line), the CAS number
// and the chemical formula (single-line), the flow type (integer) and a grid
// of the flow's further texts 3 .. 9, one row per text. The grid's cells are
// written into the flow through its change handler; the value "#fail#"
// makes that handler throw, as a broken derived form would.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/messages.h"
#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/model_factory.h"
#include "model/core/user.h"
#include "model/flows/flow.h"
#include "support/model_file.h"
#include "ui/common/kuvo_form.h"

namespace kuvo::test {

class TFlowForm : public TKuvoForm {
 public:
  TFlowForm();

  // The inherited creation, then the grid's description.
  void FormCreate() override;
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override;
  int32_t GetGridDataRowCount(TGridControl& grid, bool data_rows_only) override;
  std::string GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing) override;
  void StoreObject() override { ++stored; }

  // Sets an edit's text and leaves it, as a user would.
  void Type(TFormControl* control, const std::string& text);

  TFormControl* lblName;
  TFormControl* edName;
  TFormControl* lblComment;
  TFormControl* mComment;
  TFormControl* lblCas;
  TFormControl* edCas;
  TFormControl* lblFormula;
  TFormControl* edFormula;
  TFormControl* lblType;
  TFormControl* edType;
  TFormControl* lblTexts;
  TGridControl* ggTexts;
  TFormControl* plSide;
  TFormControl* plBottom;
  TFormControl* plBottomContent;
  int stored = 0;
};

// A message UI that answers every question with `answer` and keeps the texts.
class TScriptedMessages : public IKuvoMessageUI {
 public:
  int MessageBox(TWindowHandle, const std::string& text, const std::string&, uint32_t) override {
    texts.push_back(text);
    return answer;
  }
  void AddLogWindowLine(const std::string& line) override { texts.push_back(line); }
  TWindowHandle GetMessageOwnerWindow() override { return 0; }

  int answer = IDYES;
  std::vector<std::string> texts;

 private:
  TScopedService<IKuvoMessageUI> registered_{MessageUISlot(), this};
};

class FlowFormTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TFlow* Flow(int32_t id);
  // Logs Anna (the owner of every object) in with these rights.
  void LogInAs(TKuvoUserRights rights);
  // A created form of class Form showing flow `id`, its caption updated.
  template <class Form>
  std::unique_ptr<Form> OpenFlowIn(int32_t id) {
    auto form = std::make_unique<Form>();
    form->Create();
    int32_t object_id = id;
    form->LoadObject(400000, object_id, false);
    form->UpdateCaption();
    return form;
  }
  std::unique_ptr<TFlowForm> OpenFlow(int32_t id) { return OpenFlowIn<TFlowForm>(id); }

  TModelFactoryRegistryGuard registry_;
  TObjectCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TModelFileReader reader_;
  TScriptedMessages messages_;
  TUser* anna_ = nullptr;
};

}  // namespace kuvo::test
