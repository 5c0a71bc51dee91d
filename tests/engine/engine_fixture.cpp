#include "engine/engine_fixture.h"

namespace kuvo::test {

std::string TEngineModels::Write(const std::string& name, const std::function<void(TJsonValue&)>& edit) {
  TJsonValue model = TJsonValue::Parse(ReadFileBytes(DataPath("engine/model.json")));
  if (edit) edit(model);
  std::string path = dir_.File(name);
  WriteFileBytes(path, model.Dump(2));
  return path;
}

HRESULT TRecordingSink::OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t& nextEventPermil) {
  heard.push_back(permil);
  if (abort_at >= 0 && permil >= abort_at) doAbort = 1;
  if (next_event >= 0) nextEventPermil = next_event;
  return answer;
}

std::string FixtureText(const std::string& relative) { return ReadFileBytes(DataPath(relative)); }

}  // namespace kuvo::test
