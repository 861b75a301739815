/*
 * Prints the answer to a command line that has one and yields 0 without creating the application;
 * otherwise the application runs. BeginProcess comes first, and EndProcess receives the result
 * either way.
 */
#include <cstdio>

#include "app/CDravelloApp.h"
#include "app/CommandLineAnswer.h"
#include "platform/ProcessLife.h"

namespace {

int RunApp(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto answer = dravello::CommandLineAnswer(arguments)) {
        std::fputs(answer->toUtf8().constData(), stdout);
        return 0;
    }
    dravello::CDravelloApp app(argc, argv);
    return app.InitInstance();
}

}  // namespace

int main(int argc, char** argv) {
    dravello::BeginProcess();
    dravello::EndProcess(RunApp(argc, argv));
}
