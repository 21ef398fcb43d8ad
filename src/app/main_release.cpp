#include "frame/app_main.h"

// The player's build: debug output off, store kept between runs.
int main(int argc, char** argv) {
    return kb::runApp(argc, argv, /*releaseBuild=*/true);
}
