// BlendPlant: the program entry. Its only argument is the settings file.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
