#include "groupware/historic_object.h"

#include <algorithm>

namespace kuvo {

TReference MakeReference(const TGUID& aGUID, TObjectType aObjectType, TMinimalRequiredState aRequiredState) {
  return TReference{aGUID, aObjectType, aRequiredState};
}

void AddUniqueReference(TReferenceList& aList, const TGUID& aGUID, TObjectType aObjectType,
                        TMinimalRequiredState aRequiredState) {
  const TReference reference = MakeReference(aGUID, aObjectType, aRequiredState);
  if (std::find(aList.begin(), aList.end(), reference) == aList.end()) aList.push_back(reference);
}

}  // namespace kuvo
