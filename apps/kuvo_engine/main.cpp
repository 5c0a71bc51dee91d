// kuvo-engine: the calculation engine server. A client library starts it
// with "-Embedding" and a private pipe pair; "-RegServer" and its siblings
// write and remove its registration records (see engine/engine_startup.h).
// Its calculation objects load model files through the model road.
#include "engine/engine_startup.h"
#include "engine/model_session.h"

int main(int argc, char** argv) {
  kuvo::RegisterEngineModelRoad();
  return kuvo::KuvoEngineMain(argc, argv);
}
