// BlendPlant: the program entry. Its only argument is the settings file
// (".\MAIN.INI" in the current directory when none is given).
#include "app/application.h"

int main(int argc, char** argv) {
    bp::useFontSubstitutions(argc > 0 ? argv[0] : nullptr);
    return bp::runProgram(argc, argv);
}
