#include "office/HelperProcessEngine.h"

namespace dravello {

namespace {

// Placeholder until the helper-process client lands: an engine that cannot start.
class UnavailableEngine final : public OfficeEngine {
public:
    bool start() override { return false; }
    int load(const QString&, EngineFamily, QString* error) override {
        if (error) *error = QStringLiteral("no office engine");
        return 0;
    }
    bool exportPdf(int, const QString&, QString* error) override {
        if (error) *error = QStringLiteral("no office engine");
        return false;
    }
    void close(int) override {}
    void shutdown() override {}
};

}  // namespace

std::shared_ptr<OfficeEngine> MakeHelperProcessEngine() {
    return std::make_shared<UnavailableEngine>();
}

}  // namespace dravello
