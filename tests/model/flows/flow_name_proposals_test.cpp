// Flow-name proposals: the entries flows bring (name, and name with folder),
// the completion of a typed text, the list rebuilt from the folder tree and
// kept current by the observer notices; a name two flows share stays while
// either still has it.
#include "model/flows/flow_name_proposals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/folder.h"
#include "model/flows/flow.h"
#include "model/flows/register_flow_classes.h"
#include "support/flow_cache_fixture.h"

namespace kuvo {
namespace flow_name_proposals_test {
namespace {

class FlowNameProposalsTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    TKuvoType* flows = AddFolder(400000, "Flows");
    AddFolder(400001, "Resources", flows);
    AddFolder(400002, "Emissions", flows);
    AddFolder(500000, "Quantities");
    AddFolder(600000, "Units");
    water_resource_ = AddFlow(1, "Water");
    water_resource_->SetTypeId(400001);
    water_emission_ = AddFlow(2, "Water");
    water_emission_->SetTypeId(400002);
    AddFlow(3, "Steel billet");
    AddFlow(4, "Steel sheet");
  }
  static std::vector<std::string> Names(const TT9ProposalTFlow& list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Get(i).Name);
    return names;
  }

  TFlow* water_resource_ = nullptr;
  TFlow* water_emission_ = nullptr;
};

TEST_F(FlowNameProposalsTest, FlowsBringTheirNamesOnceAndWithTheirFolders) {
  TT9ProposalTFlow list(true);
  list.Rebuild();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Steel billet", "Steel billet [Flows]", "Steel sheet",
                                                    "Steel sheet [Flows]", "Water", "Water [Emissions]",
                                                    "Water [Resources]"}));
  // The shared name keeps the GUID of the first flow that brought it.
  const int32_t water = 4;
  ASSERT_EQ(list.Get(water).Name, "Water");
  EXPECT_TRUE(list.Get(water).Guid == water_resource_->GetGuid() || list.Get(water).Guid == water_emission_->GetGuid());
  const TGUID first = list.Get(water).Guid;
  list.AddFlow(water_emission_);
  list.AddFlow(water_resource_);
  EXPECT_EQ(list.Count(), 7);
  EXPECT_EQ(list.Get(water).Guid, first);
}

TEST_F(FlowNameProposalsTest, TheRestOfTheFirstFittingNameIsProposed) {
  TT9ProposalTFlow list(true);
  list.Rebuild();
  struct TCase {
    const char* typed;
    const char* proposal;
  };
  const TCase cases[] = {
      {"steel s", "heet"},     {"Steel sheet", ""},   {"STEEL SHEET", ""}, {"Tin", ""},
      {"st", "eel billet"},    {"water [r", "esources]"}, {"", "Steel billet"}, {"zz", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(list.GetProposal(c.typed), c.proposal) << c.typed;
  list.SetEnabled(false);
  EXPECT_EQ(list.GetProposal("steel s"), "");
  TT9ProposalTFlow empty(true);
  EXPECT_EQ(empty.GetProposal("steel s"), "");
  EXPECT_EQ(empty.GetProposal(""), "");
}

// Regression: deleting one of two flows named "Water" removed the shared
// entry although the other flow still had that name.
TEST_F(FlowNameProposalsTest, ASharedNameStaysWhileAFlowStillHasIt) {
  TT9ProposalTFlow list(true);
  list.Rebuild();
  I_KuvoObserver& observer = list;
  observer.ObjectDeleted(TObservedObject{static_cast<TKuvoObject*>(water_resource_)});
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Steel billet", "Steel billet [Flows]", "Steel sheet",
                                                    "Steel sheet [Flows]", "Water", "Water [Emissions]"}));
  EXPECT_EQ(list.Get(4).Guid, water_emission_->GetGuid());
  EXPECT_EQ(list.GetProposal("wat"), "er");
  observer.ObjectDeleted(TObservedObject{static_cast<TKuvoObject*>(water_emission_)});
  EXPECT_EQ(list.GetProposal("wat"), "");
  EXPECT_EQ(list.Count(), 4);
}

TEST_F(FlowNameProposalsTest, ObserverNoticesKeepTheListCurrent) {
  TT9ProposalTFlow list(true);
  I_KuvoObserver& observer = list;
  TFlow* copper = AddFlow(5, "Copper");
  observer.ObjectAdded(TObservedObject{static_cast<TKuvoObject*>(copper)});
  EXPECT_EQ(list.GetProposal("cop"), "per");
  // A renamed flow loses its old names and brings its new ones.
  copper->SetName("Copper wire");
  observer.ObjectChanged(TObservedObject{static_cast<TKuvoObject*>(copper)});
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Copper wire", "Copper wire [Flows]"}));
  // A change that leaves the names as they are changes nothing; notices of
  // folders or of other things are ignored.
  observer.ObjectChanged(TObservedObject{static_cast<TKuvoObject*>(copper)});
  observer.ObjectAdded(TObservedObject{static_cast<IFolder*>(nullptr)});
  observer.ObjectDeleted(TObservedObject{static_cast<TKuvoObject*>(nullptr)});
  EXPECT_EQ(list.Count(), 2);
  // The controller reaches the list as its flow proposals.
  IFlowProposals& proposals = list;
  EXPECT_EQ(proposals.GetObserver(), &observer);
  proposals.Rebuild();
  EXPECT_EQ(list.Count(), 9);
}

}  // namespace
}  // namespace flow_name_proposals_test
}  // namespace kuvo
