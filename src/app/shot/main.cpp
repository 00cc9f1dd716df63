// blendplant-shot: starts the program offscreen, writes a picture of its main
// window and ends. Used where no display is available.
//   blendplant-shot OUTPUT.png [SETTINGS-FILE]
#include "app/application.h"

int main(int argc, char** argv) {
    bp::useFontSubstitutions(argc > 0 ? argv[0] : nullptr);
    return bp::runScreenshot(argc, argv);
}
