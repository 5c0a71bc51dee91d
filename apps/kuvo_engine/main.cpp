// kuvo-engine: the calculation engine server. A client library starts it
// with "-Embedding" and a private pipe pair; "-RegServer" and its siblings
// write and remove its registration records (see engine/engine_startup.h).
#include "engine/engine_startup.h"

int main(int argc, char** argv) { return kuvo::KuvoEngineMain(argc, argv); }
