// kuvo-engine: the calculation engine server. A client library starts it
// with "-Embedding" and a private pipe pair; "-RegServer" and its siblings
// write and remove its registration records (see engine/engine_startup.h);
// "ui" shows the test window. Its calculation objects load model files
// through the model road.
#include "engine/engine_startup.h"
#include "engine/model_session.h"
#ifdef KUVO_ENGINE_TEST_WINDOW
#include "engine/test_window.h"
#include "test_window_qt.h"
#endif

int main(int argc, char** argv) {
#ifdef KUVO_ENGINE_TEST_WINDOW
  kuvo::RegisterTestWindowRunner(&kuvo::RunTestWindow);
#endif
  // The model road opens the program's settings, which make its data
  // folders: only for serving and the test window.
  return kuvo::KuvoEngineMain(argc, argv, &kuvo::RegisterEngineModelRoad);
}
