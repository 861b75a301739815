#include "office/SystemOfficeEngine.h"

namespace dravello {

namespace {

// Windows drives the user's own Microsoft Office or WPS through COM; until that driver is
// in place no suite can be started, and every document fails as one whose suite cannot be
// started (each family with its own message).
class NoSuiteEngine final : public OfficeEngine {
  public:
    bool start(EngineFailure* failure) override {
        if (failure)
            *failure = {FailureReason::EngineCannotStart,
                        QStringLiteral("no office suite can be driven on Windows yet")};
        return false;
    }
    int load(const QString&, EngineFamily, EngineFailure* failure) override {
        start(failure);
        return 0;
    }
    bool exportPdf(int, const QString&, EngineFailure* failure) override { return start(failure); }
    void close(int) override {}
    void shutdown() override {}
    void interrupt() override {}
};

}  // namespace

std::shared_ptr<OfficeEngine> MakeSystemOfficeEngine() {
    return std::make_shared<NoSuiteEngine>();
}

QString SystemOfficeEngineNotice() {
    return {};
}

}  // namespace dravello
