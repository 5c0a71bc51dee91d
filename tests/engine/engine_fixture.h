// Shared pieces of the engine's tests: model files for the fake session (the
// fixture tests/data/engine/model.json, changed as a test needs), a progress
// sink that records and answers as told, the registration folders of a
// test, a server spoken to in raw frames and the replay of the sessions that
// docs/engine-protocol.md shows, and the message log of a test that runs the
// real model road.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "engine/client/calculation_proxy.h"
#include "engine/client/type_library.h"
#include "foundation/messages.h"
#include "platform/json/json_value.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace kuvo::test {

class TEngineModels {
 public:
  // The fixture model, after `edit`, written into the temporary folder.
  std::string Write(const std::string& name, const std::function<void(TJsonValue&)>& edit = {});
  std::string Folder() const { return dir_.Path(); }

 private:
  TempDir dir_;
};

class TRecordingSink : public IKuvoSFEventHandler2017 {
 public:
  HRESULT OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t& nextEventPermil) override;

  std::vector<int32_t> heard;
  int32_t abort_at = -1;    // answers doAbort from this per mille on; -1 never
  int32_t next_event = -1;  // moves the threshold here; -1 leaves it
  HRESULT answer = S_OK;
};

std::string FixtureText(const std::string& relative);

// "phase|indicator" ("" phase for Total) to the value of each result of a
// results document.
std::map<std::string, double> ResultValues(const std::string& document);

// "phase" ("Total" for the total) to a result's value, "phase/group" to a
// "matGroup" value and "phase/group/material" to a "mat" value of a results
// document.
std::map<std::string, double> MaterialValues(const std::string& document);

// Registers `server` for the user (in the configuration folders of the
// test's ScopedConfigDirs) and creates a calculation object through it, the
// server process started under the process locale `locale`.
std::unique_ptr<TKuvoSFCalculationProxy> StartEngineServer(const std::string& server, const char* locale);

// XDG_CONFIG_HOME and XDG_CONFIG_DIRS in temporary folders for a test.
class ScopedConfigDirs {
 public:
  ScopedConfigDirs();
  ~ScopedConfigDirs();
  ScopedConfigDirs(const ScopedConfigDirs&) = delete;
  ScopedConfigDirs& operator=(const ScopedConfigDirs&) = delete;
  std::string User() const { return user_.Path(); }
  std::string Machine() const { return machine_.Path(); }

 private:
  using Saved = std::pair<bool, std::string>;
  TempDir user_, machine_;
  Saved home_, dirs_;
};

// A server program spoken to in raw frames: started with "-Embedding" on a
// private pipe pair, in the working folder and environment of the test;
// killed at the end unless it has ended.
class TRawServer {
 public:
  explicit TRawServer(const std::string& server);
  ~TRawServer();
  TRawServer(const TRawServer&) = delete;
  TRawServer& operator=(const TRawServer&) = delete;

  void Send(const std::string& bytes);
  // One frame with the body `json`.
  void SendMessage(const std::string& json);
  void CloseInput();
  // Reads output until `needle` appears (or the output ends or 10 s pass).
  std::string ReadUntil(const std::string& needle);
  // The body of the next frame of the output; empty when none comes.
  std::string NextBody();
  void CloseOutput();
  // The exit code, or -1 when the server did not end within 10 s.
  int Wait();

 private:
  // Appends what arrives within 10 s; false when nothing does.
  bool ReadMore();

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  bool reaped_ = false;
  std::string output_;
  size_t consumed_ = 0;
};

// Replays the session that docs/engine-protocol.md shows under `heading` (the
// first code block after it whose lines begin with an arrow) against the
// server: each client line ("→ ", or the body after a "→ Content-Length: "
// header line, whose length is checked) is sent once every text of `replace`
// is replaced by its stand-in, and each server line ("← ") must be the next
// frame's body, byte for byte. Answers the number of lines exchanged.
int ReplayDocumentedSession(const std::string& heading, TRawServer& server,
                            const std::vector<std::pair<std::string, std::string>>& replace);

// The message log in a temporary folder while the engine's model road is
// registered: the road's own folder provider (the documents data folder) is
// set aside meanwhile.
class TModelRoadMessageLog {
 public:
  TModelRoadMessageLog() : provider_(MessageLogFolderProvider()) { SetMessageLogFolderProvider(nullptr); }
  ~TModelRoadMessageLog() { SetMessageLogFolderProvider(provider_); }
  TModelRoadMessageLog(const TModelRoadMessageLog&) = delete;
  TModelRoadMessageLog& operator=(const TModelRoadMessageLog&) = delete;
  std::string Text() const { return log_.Text(); }

 private:
  TMessageLogFolderProvider provider_;
  TScopedMessageLog log_;
};

}  // namespace kuvo::test
