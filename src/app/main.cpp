#include "app/CDravelloApp.h"

int main(int argc, char** argv) {
    dravello::CDravelloApp app(argc, argv);
    return app.InitInstance();
}
