#include "frame/app_main.h"

// The test flavour: store cleared at start, content tools loaded, test label shown.
int main(int argc, char** argv) {
    return kb::runApp(argc, argv, /*releaseBuild=*/false);
}
