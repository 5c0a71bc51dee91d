// The engine server with fake model sessions, for the end-to-end tests: the
// same start-up, switches and protocol as kuvo-engine.
#include "engine/engine_startup.h"
#include "engine/fake_model_session.h"

int main(int argc, char** argv) {
  kuvo::test::RegisterFakeModelSessions();
  return kuvo::KuvoEngineMain(argc, argv);
}
