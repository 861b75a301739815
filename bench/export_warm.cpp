// Exports documents through ConvertClass with the warm office engine and prints the time of
// each export and the mean per document of each pass over the documents, then the median of
// those means and how many documents each route of the engine loaded (the warm engine, or a
// one-shot conversion for what it refuses). The engine is started and warmed (one export of
// the first document, not counted) before timing.
//
//   bench_export_warm PASSES OUTDIR DOCUMENT...
//
// Run by bench/export.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "export/ConvertClass.h"
#include "office/HelperProcessEngine.h"
#include "office/OfficeEngine.h"
#include "run/RunSettings.h"

using namespace dravello;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int passes = arguments.value(0).toInt();
    if (arguments.size() < 3 || passes < 1) {
        std::fprintf(stderr, "usage: bench_export_warm PASSES OUTDIR DOCUMENT...\n");
        return 2;
    }
    const QDir out(arguments.at(1));
    QDir().mkpath(out.path());
    const QStringList documents = arguments.mid(2);
    TheRunSettings().officeSuite = 0;
    ConvertClass convert;

    const QString warmPdf = out.filePath(QStringLiteral("warm-up.pdf"));
    convert.DocToPdf(documents.first(), warmPdf);
    QFile::remove(warmPdf);

    std::vector<double> means;
    int failed = 0;
    for (int pass = 1; pass <= passes; ++pass) {
        double total = 0;
        for (const QString& document : documents) {
            const QString pdf = out.filePath(QFileInfo(document).completeBaseName() + ".pdf");
            QFile::remove(pdf);
            QElapsedTimer clock;
            clock.start();
            convert.DocToPdf(document, pdf);
            const double seconds = clock.nsecsElapsed() / 1e9;
            total += seconds;
            const bool ok = QFileInfo::exists(pdf);
            failed += ok ? 0 : 1;
            if (pass == 1) {
                std::printf("%-20s %7.3f s%s\n", qPrintable(QFileInfo(document).fileName()),
                            seconds, ok ? "" : "  (no PDF)");
            }
        }
        means.push_back(total / documents.size());
        std::printf("pass %d: %.3f s per document\n", pass, means.back());
    }
    std::sort(means.begin(), means.end());
    std::printf("median %.3f s per document (%d passes over %lld documents)\n",
                means[means.size() / 2], passes, static_cast<long long>(documents.size()));
    if (const auto* engine = dynamic_cast<HelperProcessEngine*>(&TheOfficeEngine())) {
        const HelperProcessEngine::Counters counters = engine->counters();
        std::printf("routes (warm-up included): warm engine %d, one-shot conversion %d, no PDF %d\n",
                    counters.warmLoads, counters.oneShotConversions, failed);
    }
    TheOfficeEngine().shutdown();
    return failed == 0 ? 0 : 1;
}
