#include "office/SystemOfficeEngine.h"

#include "automation/ProgIdRegistry.h"
#include "automation/SystemServer.h"

namespace dravello {

namespace {

// The user's own office suite, which each export starts through COM (CreateSystemServer) and
// tells to quit: nothing stays running between documents, so there is nothing to start or
// stop here. What the engine does is end, on a stop, the office process of an export in
// progress, so that the run stops at once instead of after the office's answer.
class UserSuiteEngine final : public OfficeEngine {
  public:
    bool start(EngineFailure*) override { return true; }
    // The documents go to the suite through its own automation, never through these.
    int load(const QString&, EngineFamily, EngineFailure* failure) override {
        return Unused(failure);
    }
    bool exportPdf(int, const QString&, EngineFailure* failure) override {
        return Unused(failure);
    }
    void close(int) override {}
    void shutdown() override {}
    void interrupt() override { EndSystemServerCalls(); }

  private:
    static int Unused(EngineFailure* failure) {
        if (failure)
            *failure = {FailureReason::ExportFailed,
                        QStringLiteral("the office suite is driven through its own automation")};
        return 0;
    }
};

}  // namespace

std::shared_ptr<OfficeEngine> MakeSystemOfficeEngine() {
    return std::make_shared<UserSuiteEngine>();
}

QString SystemOfficeEngineNotice() {
    return {};
}

// The office ProgIDs go to the user's own suites, through the system's COM registry.
void RegisterInstalledServers(ProgIdRegistry& /*registry*/) {}

int DefaultSystemEngines(int /*renderThreads*/) {
    // Each engine is a whole office application (Word takes a few hundred MiB and starts in
    // seconds), and the suites are made for one user's desktop: one at a time unless asked.
    return 1;
}

}  // namespace dravello
