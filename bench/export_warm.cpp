// Exports documents through ConvertClass with the warm office engine, confined in its jail
// and unconfined (DRAVELLO_ENGINE_CONFINE=1 and =0), and prints:
// - the helper's start-up in each mode (the median of PASSES starts, each with its profile
//   in place, as after the first run), and the one-time check that a jail can be made;
// - the time of each export and the mean per document of each pass over the documents, each
//   document exported in both modes one after the other, the first by turns (so that a busy
//   moment of a shared machine weighs on both alike); then the median of those means per
//   mode, and how many documents each route of the engine loaded (the warm engine, or a
//   one-shot conversion for what it refuses).
// Each engine is started and warmed (one export of the first document, not counted) before
// timing.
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
#include <memory>
#include <vector>

#include "export/ConvertClass.h"
#include "office/EngineJail.h"
#include "office/HelperProcessEngine.h"
#include "office/EnginePool.h"
#include "run/RunSettings.h"

using namespace dravello;

namespace {

struct Mode {
    const char* name;
    const char* confine;  // DRAVELLO_ENGINE_CONFINE
};
constexpr Mode kModes[] = {{"confined", "1"}, {"unconfined", "0"}};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A warm engine of `mode`, installed for ConvertClass. The mode holds from its helper's start.
std::shared_ptr<HelperProcessEngine> StartEngine(const Mode& mode, double* seconds) {
    qputenv("DRAVELLO_ENGINE_CONFINE", mode.confine);
    auto engine = std::make_shared<HelperProcessEngine>();
    QElapsedTimer clock;
    clock.start();
    EngineFailure failure;
    if (!engine->start(&failure)) {
        std::fprintf(stderr, "bench_export_warm: %s engine: %s\n", mode.name,
                     qPrintable(failure.text));
        std::exit(1);
    }
    if (seconds) *seconds = clock.nsecsElapsed() / 1e9;
    return engine;
}

}  // namespace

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

    QElapsedTimer probe;
    probe.start();
    const EngineJail::State jail = EngineJail::Current();
    std::printf("jail check (once per process): %.3f s; %s\n", probe.nsecsElapsed() / 1e9,
                qPrintable(jail.description()));

    for (const Mode& mode : kModes) {
        std::vector<double> starts;
        for (int pass = 0; pass < passes; ++pass) {
            double seconds = 0;
            StartEngine(mode, &seconds)->shutdown();
            starts.push_back(seconds);
        }
        std::printf("start-up %s %.3f s (median of %d starts)\n", mode.name, Median(starts),
                    passes);
    }

    std::vector<std::shared_ptr<HelperProcessEngine>> engines;
    for (const Mode& mode : kModes) {
        engines.push_back(StartEngine(mode, nullptr));
        TheEnginePool().useOnly(engines.back());
        const QString warmPdf = out.filePath(QStringLiteral("warm-up.pdf"));
        convert.DocToPdf(documents.first(), warmPdf);
        QFile::remove(warmPdf);
    }

    std::vector<std::vector<double>> means(std::size(kModes));
    int failed = 0;
    for (int pass = 1; pass <= passes; ++pass) {
        std::vector<double> totals(std::size(kModes));
        for (const QString& document : documents) {
            const QString pdf = out.filePath(QFileInfo(document).completeBaseName() + ".pdf");
            if (pass == 1) std::printf("%-20s", qPrintable(QFileInfo(document).fileName()));
            // Each document in both modes, the first one turn by turn.
            for (std::size_t turn = 0; turn < std::size(kModes); ++turn) {
                const std::size_t m = (turn + pass) % std::size(kModes);
                TheEnginePool().useOnly(engines[m]);
                qputenv("DRAVELLO_ENGINE_CONFINE", kModes[m].confine);  // for one-shot routes
                QFile::remove(pdf);
                QElapsedTimer clock;
                clock.start();
                convert.DocToPdf(document, pdf);
                const double seconds = clock.nsecsElapsed() / 1e9;
                totals[m] += seconds;
                const bool ok = QFileInfo::exists(pdf);
                failed += ok ? 0 : 1;
                if (pass == 1)
                    std::printf("  %s %6.3f s%s", kModes[m].name, seconds, ok ? "" : " (no PDF)");
            }
            if (pass == 1) std::printf("\n");
        }
        std::printf("pass %d:", pass);
        for (std::size_t m = 0; m < std::size(kModes); ++m) {
            means[m].push_back(totals[m] / documents.size());
            std::printf(" %s %.3f s", kModes[m].name, means[m].back());
        }
        std::printf(" per document\n");
    }
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
        std::printf("median %s %.3f s per document (%d passes over %lld documents)\n",
                    kModes[m].name, Median(means[m]), passes,
                    static_cast<long long>(documents.size()));
        const HelperProcessEngine::Counters counters = engines[m]->counters();
        std::printf("routes %s (warm-up included): warm engine %d, one-shot conversion %d\n",
                    kModes[m].name, counters.warmLoads, counters.oneShotConversions);
    }
    std::printf("no PDF: %d\n", failed);
    TheEnginePool().useOnly(nullptr);
    for (const auto& engine : engines) engine->shutdown();
    return failed == 0 ? 0 : 1;
}
