#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "app/CDravelloApp.h"

int main(int argc, char** argv) {
    // The program takes no command line but "--version" (other arguments are ignored), which
    // is answered before the window system is needed, so it works without a display too.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
            std::printf("%s %s\n", name.toLocal8Bit().constData(), DRAVELLO_VERSION);
            return 0;
        }
    }
    dravello::CDravelloApp app(argc, argv);
    return app.InitInstance();
}
