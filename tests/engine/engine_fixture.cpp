#include "engine/engine_fixture.h"

#include "engine/calculation_server.h"

#include <cstdlib>
#include <ctime>
#include <sstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/number_text.h"
#include "platform/xml/xml.h"

extern char** environ;

namespace kuvo::test {

std::map<std::string, double> ResultValues(const std::string& document) {
  std::map<std::string, double> values;
  const xml::Document parsed = xml::Document::Parse(document);
  for (const xml::Element& method : parsed.Root().Children()) {
    if (method.Name() != "assessmentMethod") continue;
    for (const xml::Element& indicator : method.Children())
      for (const xml::Element& result : indicator.Children())
        values[result.FindAttribute("phase").value_or("") + "|" + indicator.FindAttribute("name").value_or("")] =
            TextToFloat(result.FindAttribute("value").value_or("nan"));
  }
  return values;
}

std::map<std::string, double> MaterialValues(const std::string& document) {
  std::map<std::string, double> values;
  const auto value = [](const xml::Element& element) {
    return TextToFloat(element.FindAttribute("value").value_or("nan"));
  };
  const xml::Document parsed = xml::Document::Parse(document);
  for (const xml::Element& method : parsed.Root().Children())
    for (const xml::Element& indicator : method.Children())
      for (const xml::Element& result : indicator.Children()) {
        const std::string phase = result.FindAttribute("phase").value_or("Total");
        values[phase] = value(result);
        for (const xml::Element& group : result.Children()) {
          const std::string group_key = phase + "/" + group.FindAttribute("name").value_or("");
          values[group_key] = value(group);
          for (const xml::Element& material : group.Children())
            values[group_key + "/" + material.FindAttribute("name").value_or("")] = value(material);
        }
      }
  return values;
}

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

std::unique_ptr<TKuvoSFCalculationProxy> StartEngineServer(const std::string& server, const char* locale) {
  RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, server);
  setenv("LC_ALL", locale, 1);
  auto calc = CreateKuvoSFCalculation2017();
  unsetenv("LC_ALL");
  return calc;
}

// ---------------------------------------------------------------- raw frames

TRawServer::TRawServer(const std::string& server) {
  int in[2], out[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string arg = "-Embedding";
  std::string path = server;
  char* argv[] = {path.data(), arg.data(), nullptr};
  EXPECT_EQ(posix_spawn(&pid_, server.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
}

TRawServer::~TRawServer() {
  CloseInput();
  if (from_ >= 0) close(from_);
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void TRawServer::Send(const std::string& bytes) {
  EXPECT_EQ(write(to_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

void TRawServer::SendMessage(const std::string& json) {
  Send("Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json);
}

void TRawServer::CloseInput() {
  if (to_ >= 0) close(to_);
  to_ = -1;
}

std::string TRawServer::ReadUntil(const std::string& needle) {
  while (output_.find(needle) == std::string::npos && ReadMore()) {
  }
  return output_;
}

std::string TRawServer::NextBody() {
  for (;;) {
    const size_t header_end = output_.find("\r\n\r\n", consumed_);
    const size_t length_at = output_.find("Content-Length: ", consumed_);
    if (header_end != std::string::npos && length_at < header_end) {
      const size_t length = std::stoul(output_.substr(length_at + 16));
      if (output_.size() >= header_end + 4 + length) {
        consumed_ = header_end + 4 + length;
        return output_.substr(header_end + 4, length);
      }
    }
    if (!ReadMore()) return "";
  }
}

void TRawServer::CloseOutput() {
  if (from_ >= 0) close(from_);
  from_ = -1;
}

int TRawServer::Wait() {
  for (int waited = 0; waited < 10000; waited += 10) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    timespec ts{0, 10000000};
    nanosleep(&ts, nullptr);
  }
  return -1;
}

bool TRawServer::ReadMore() {
  for (int waited = 0; waited < 10000;) {
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      waited += 100;
      continue;
    }
    char buf[4096];
    ssize_t n = read(from_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, size_t(n));
    return true;
  }
  return false;
}

int ReplayDocumentedSession(const std::string& heading, TRawServer& server,
                            const std::vector<std::pair<std::string, std::string>>& replace) {
  const std::string arrow_in = "\u2192 ", arrow_out = "\u2190 ";
  const std::string doc = ReadFileBytes(std::string(KUVO_SOURCE_DIR) + "/docs/engine-protocol.md");
  const size_t section = doc.find("\n" + heading + "\n");
  EXPECT_NE(section, std::string::npos) << heading;
  if (section == std::string::npos) return 0;
  // The session's block: the first one whose first line is a client's.
  size_t begin = section;
  do {
    begin = doc.find("\n```\n", begin);
    if (begin == std::string::npos) {
      ADD_FAILURE() << "no session under " << heading;
      return 0;
    }
    begin += 5;
  } while (doc.compare(begin, arrow_in.size(), arrow_in) != 0);
  const size_t end = doc.find("```", begin);
  std::istringstream lines(doc.substr(begin, end - begin));
  std::string line, header;
  int exchanged = 0;
  while (std::getline(lines, line)) {
    const size_t text_at = line.find_first_not_of(' ');
    if (text_at == std::string::npos) continue;
    const std::string text = line.substr(text_at);
    if (text.rfind(arrow_in + "Content-Length: ", 0) == 0) {
      header = text.substr(arrow_in.size());  // the body follows on the next line
      continue;
    }
    if (text.rfind(arrow_in, 0) == 0 || (!header.empty() && text.front() == '{')) {
      std::string body = text.rfind(arrow_in, 0) == 0 ? text.substr(arrow_in.size()) : text;
      if (!header.empty()) {
        EXPECT_EQ(header, "Content-Length: " + std::to_string(body.size()) + "\\r\\n\\r\\n");
        header.clear();
      }
      for (const auto& [documented, stand_in] : replace)
        if (const size_t at = body.find(documented); at != std::string::npos)
          body.replace(at, documented.size(), stand_in);
      server.SendMessage(body);
      ++exchanged;
    } else if (text.rfind(arrow_out, 0) == 0) {
      EXPECT_EQ(server.NextBody(), text.substr(arrow_out.size()));
      ++exchanged;
    }
  }
  return exchanged;
}

namespace {

std::pair<bool, std::string> SaveVariable(const char* name) {
  const char* value = std::getenv(name);
  return {value != nullptr, value ? value : ""};
}

void RestoreVariable(const char* name, const std::pair<bool, std::string>& saved) {
  if (saved.first)
    setenv(name, saved.second.c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

ScopedConfigDirs::ScopedConfigDirs()
    : home_(SaveVariable("XDG_CONFIG_HOME")), dirs_(SaveVariable("XDG_CONFIG_DIRS")) {
  setenv("XDG_CONFIG_HOME", user_.Path().c_str(), 1);
  setenv("XDG_CONFIG_DIRS", machine_.Path().c_str(), 1);
}

ScopedConfigDirs::~ScopedConfigDirs() {
  RestoreVariable("XDG_CONFIG_HOME", home_);
  RestoreVariable("XDG_CONFIG_DIRS", dirs_);
}

}  // namespace kuvo::test
