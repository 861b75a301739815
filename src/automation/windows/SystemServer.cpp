#include "automation/SystemServer.h"

#include "automation/windows/ComDispatch.h"
#include "automation/windows/ComServerLaunch.h"

// After this program's own headers: the system's define the standard result codes as macros.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>

namespace dravello {

namespace {

// The value of an office's AutomationSecurity that disables every macro of the documents it
// opens, whatever the user's own setting (msoAutomationSecurityForceDisable).
constexpr std::int32_t kMacrosForceDisabled = 3;

QString Failure(const char* step, const QString& progId, HRESULT code) {
    return QStringLiteral("%1 %2 failed (0x%3)")
        .arg(QLatin1String(step), progId)
        .arg(static_cast<quint32>(code), 8, 16, QChar(u'0'));
}

}  // namespace

std::shared_ptr<Dispatch> CreateSystemServer(const QString& progId, QString* error) {
    const auto fail = [&](const QString& why) -> std::shared_ptr<Dispatch> {
        if (error) *error = why;
        return nullptr;
    };
    CLSID clsid{};
    const std::wstring name = progId.toStdWString();
    if (FAILED(CLSIDFromProgID(name.c_str(), &clsid)))
        return fail(QStringLiteral("no server is registered as %1").arg(progId));
    wchar_t clsidText[40] = {};
    StringFromGUID2(clsid, clsidText, 40);

    // Any kind of server first; when that is refused as an invalid argument, the kinds an
    // office registers (a local server, maybe with an in-process handler).
    ComServerLaunch launch(QString::fromWCharArray(clsidText));
    IUnknown* unknown = nullptr;
    HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                                       reinterpret_cast<void**>(&unknown));
    if (created == E_INVALIDARG)
        created = CoCreateInstance(
            clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_INPROC_SERVER,
            IID_IUnknown, reinterpret_cast<void**>(&unknown));
    const std::shared_ptr<ComServerProcess> server = launch.started();
    if (FAILED(created)) return fail(Failure("creating", progId, created));

    IDispatch* dispatch = nullptr;
    HRESULT asked;
    {
        ComServerProcess::CallWatch watch(server.get());
        asked = OleRun(unknown);
        if (SUCCEEDED(asked))
            asked = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        unknown->Release();
    }
    if (FAILED(asked)) {
        server->end(ComServerProcess::Ending::None);
        return fail(Failure("starting", progId, asked));
    }
    auto application = std::make_shared<ComDispatch>(dispatch, server);
    // An office started by automation runs the macros of the documents it opens unless told
    // not to. A suite without the setting is driven all the same.
    application->PutByName(QStringLiteral("AutomationSecurity"), kMacrosForceDisabled);
    return application;
}

void EndSystemServerCalls() {
    ComServerProcess::EndAllInCalls();
}

}  // namespace dravello
