// The calculation class as the server serves it: the class factory entry of
// KuvoSFCalculation2017 (single instance, apartment threading), the
// dispatch of the interface's methods by name with named parameters, the
// client's event sink reached through the channel, and the registration
// records that REGSERVER and UNREGSERVER write and remove.
//
// Wire form of a call (docs/engine-protocol.md): the request's method is the
// interface method's name and its params the in parameters by name; the
// result holds "status" and the out parameters by name.
#pragma once

#include <memory>
#include <string>

#include "engine/calculation.h"
#include "platform/com/class_factory.h"
#include "platform/com/registry.h"

namespace kuvo {

// Serves one TKuvoSFCalculation over the component stand-in.
class TKuvoSFCalculationStub : public com::IComObject {
 public:
  TKuvoSFCalculationStub(com::IComClientSite& site, std::unique_ptr<TKuvoSFCalculation> calculation);
  TJsonValue Invoke(const std::string& method, const TJsonValue& params) override;
  TKuvoSFCalculation& Calculation() { return *calculation_; }

 private:
  com::IComClientSite& site_;
  std::unique_ptr<TKuvoSFCalculation> calculation_;
};

// Adds the class KuvoSFCalculation2017 to the process's class factory.
void RegisterKuvoSFengineClasses();

// The type library's description as its registration record holds it.
TJsonValue KuvoSFengineTypeLibraryDescription();

// Writes (or removes) the class and type-library records for `server`.
// Raises com::EComRegistrationError when the records cannot be written.
void RegisterKuvoSFengineServer(const com::TComRegistry& registry, com::TComScope scope, const std::string& server);
void UnregisterKuvoSFengineServer(const com::TComRegistry& registry, com::TComScope scope);

}  // namespace kuvo
