// The client library of the calculation engine: the calculation object of a
// server process of its own, behind the calculation interface.
//
// `CreateKuvoSFCalculation2017` looks up the registration record of the class
// KuvoSFCalculation2017 (the user's record first, then the machine's; see
// KuvoComRegistry), starts that server with a private pipe pair and creates
// the object there. Each proxy has its own server process, which ends when
// the proxy is destroyed.
//
// The methods return the engine's statuses and out texts exactly as the
// engine gives them. A server that cannot be started or has gone raises
// com::ERpcError or com::EComTransport (no status can be had then); one that
// stays silent past the time limits given to the create call raises
// com::EComTransport with the kind NoAnswer and is ended. A damaged
// registration record raises com::EComRecordDamaged.
//
// The event sink given to setEventHandler stays with the client: the engine
// calls it through the server's OnProgressStep requests, on the thread that
// is making the current call, inside that call.
//
// Threads: one thread uses a proxy at a time.
#pragma once

#include <memory>
#include <string>

#include "engine/client/type_library.h"
#include "platform/com/client.h"
#include "platform/com/registry.h"

namespace kuvo {

// The registry of this installation: per-user records under
// $XDG_CONFIG_HOME/kuvo/com, machine-wide records under the first folder of
// $XDG_CONFIG_DIRS (/etc/xdg) + "/kuvo/com".
com::TComRegistry KuvoComRegistry();

class TKuvoSFCalculationProxy : public IKuvoSFCalculation2017 {
 public:
  explicit TKuvoSFCalculationProxy(std::unique_ptr<com::TComConnection> connection);
  ~TKuvoSFCalculationProxy() override;

  int32_t getParameterSection(std::string& parameterXML) override;
  int32_t setParameterValues(const std::string& parameterXML) override;
  int32_t getResults(const std::string& assessmentMethod, const std::string& indicators, int32_t phases,
                     int32_t levelOfDetail, std::string& resultsXML) override;
  int32_t getAssessmentMethods(std::string& assessmentMethods) override;
  int32_t getIndicators(const std::string& assessmentMethod, std::string& indicators) override;
  int32_t getLastError(std::string& errorText) override;
  int32_t setEventHandler(std::shared_ptr<IKuvoSFEventHandler2017> eventHandler) override;
  int32_t getZRMVersion(std::string& ZRMVersion, std::string& ZRMReleaseDate) override;
  int32_t initKuvoSFEngine(const std::string& ZRMFile) override;

  // Releases the object and ends the server; returns the server's wait status.
  int Close() { return connection_->Close(); }
  com::TComConnection& Connection() { return *connection_; }

 private:
  std::unique_ptr<com::TComConnection> connection_;
  std::shared_ptr<IKuvoSFEventHandler2017> sink_;
};

std::unique_ptr<TKuvoSFCalculationProxy> CreateKuvoSFCalculation2017(const com::TComRegistry& registry,
                                                                     const com::TComTimeouts& timeouts = {});
std::unique_ptr<TKuvoSFCalculationProxy> CreateKuvoSFCalculation2017(const com::TComTimeouts& timeouts = {});

// Loads a model and reports the real outcome: initKuvoSFEngine answers 0 even
// when loading failed, so the last error is always asked afterwards. Returns
// the first non-zero of the two statuses; `errorText` holds the last error's
// text (empty after a good load).
int32_t InitKuvoSFEngineChecked(IKuvoSFCalculation2017& calculation, const std::string& ZRMFile,
                                std::string& errorText);

}  // namespace kuvo
