// The class factory of the component stand-in: the classes a server program
// can create for its client, registered at start-up by the modules that
// implement them.
//
// An object is served by name: `Invoke` takes a method name and its named
// parameters (a JSON object) and gives the result (a JSON object) or raises
// ERpcError (kMethodNotFound for a name it does not know, kInvalidParams
// for parameters it cannot use). Through the client site an object calls
// back into objects of its client (event sinks), synchronously, on the thread
// that serves the current call.
//
// Single-instance classes: one server process serves one object of one
// client; a second create request in the same process is refused
// (kClassNotAvailable), so every client gets a process of its own.
//
// Threads: registration happens at start-up on the main thread, before the
// server serves; objects are called on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/json/json_value.h"

namespace kuvo::com {

class IComClientSite {
 public:
  // Calls `method` on the client's side with named parameters and gives the
  // result; raises ERpcError for an error answer and EComTransport when the
  // client has gone.
  virtual TJsonValue CallClient(const std::string& method, TJsonValue params) = 0;

 protected:
  virtual ~IComClientSite() = default;
};

class IComObject {
 public:
  virtual ~IComObject() = default;
  virtual TJsonValue Invoke(const std::string& method, const TJsonValue& params) = 0;
};

struct TComClassEntry {
  std::string ClassId;  // braced, upper-case
  std::string Name;
  std::string ThreadingModel = "Apartment";
  bool SingleInstance = true;
  std::string TypeLibrary;  // library identifier, may be empty
  std::string Version;      // library version
  // Makes the object for a client; the site outlives the object.
  std::function<std::unique_ptr<IComObject>(IComClientSite& site)> Create;
};

// Adds the class (a class of the same identifier is replaced).
void RegisterComClass(TComClassEntry entry);
// The registered class of that identifier (compared without regard to
// case), nullptr when none. Valid until the class is registered again.
const TComClassEntry* FindComClass(const std::string& class_id);
std::vector<const TComClassEntry*> RegisteredComClasses();

}  // namespace kuvo::com
