#include "automation/SystemServer.h"

#include <algorithm>

#include "automation/AutomationError.h"
#include "automation/windows/ComDispatch.h"
#include "automation/windows/ComServerLaunch.h"
#include "run/EngineTimeout.h"

// After this program's own headers: the system's define the standard result codes as macros.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>

namespace dravello {

namespace {

QString Failure(const char* step, const QString& progId, HRESULT code) {
    return QStringLiteral("%1 %2 failed (0x%3)")
        .arg(QLatin1String(step), progId)
        .arg(static_cast<quint32>(code), 8, 16, QChar(u'0'));
}

// The process of the application's own window (Application.Hwnd of the spreadsheet and the
// presentation program), where the application has one; 0 otherwise.
unsigned long WindowProcess(ComDispatch& application) {
    try {
        const std::optional<DispId> hwnd = application.IdOfName(QStringLiteral("Hwnd"));
        if (!hwnd) return 0;
        const Variant window = application.Invoke(*hwnd, InvokeKind::PropertyGet, {});
        if (window.type() != VarType::VT_I4 || window.i4() == 0) return 0;
        DWORD pid = 0;
        GetWindowThreadProcessId(
            reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<std::uint32_t>(window.i4()))),
            &pid);
        return pid;
    } catch (...) {
        return 0;
    }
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

    // The creation has the engine timeout too: a first-run, activation or safe-mode dialog at
    // start would hold it for ever. One cut short ends the process it started.
    auto server = std::make_shared<ComServerProcess>(std::chrono::seconds(EngineTimeoutSeconds()));
    ComServerLaunch launch(QString::fromWCharArray(clsidText));
    server->setFinder([&launch] { return launch.started(); }, [&launch] { launch.finish(); });
    IDispatch* dispatch = nullptr;
    HRESULT created;
    {
        ComServerProcess::CallWatch watch(server.get());
        // Any kind of server first; when that is refused as an invalid argument, the kinds an
        // office registers (a local server, maybe with an in-process handler).
        IUnknown* unknown = nullptr;
        created = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown));
        if (created == E_INVALIDARG)
            created = CoCreateInstance(
                clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_INPROC_SERVER,
                IID_IUnknown, reinterpret_cast<void**>(&unknown));
        if (SUCCEEDED(created)) {
            created = OleRun(unknown);
            if (SUCCEEDED(created))
                created =
                    unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
            unknown->Release();
        }
        if (watch.ending() != ComServerProcess::Ending::None && SUCCEEDED(created)) {
            dispatch->Release();
            created = RPC_E_CALL_CANCELED;
        }
    }
    server->setFinder({});
    const std::vector<unsigned long> appeared = launch.appeared();
    launch.finish();
    if (FAILED(created)) {
        // What the creation started goes with it.
        server->adopt(launch.started(), true);
        server->end();
        // (A stop is no failure of the suite: it is said as such, with no box.)
        if (server->cutShort() == ComServerProcess::Ending::Stopped)
            throw AutomationError(0, created,
                                  QStringLiteral("stopped while %1 was starting").arg(progId),
                                  FailureReason::Stopped);
        if (server->cutShort() == ComServerProcess::Ending::TimedOut)
            return fail(QStringLiteral("%1 did not start within %2 s")
                            .arg(progId)
                            .arg(server->timeout().count()));
        return fail(Failure("creating", progId, created));
    }

    // Whose application it is: the process this creation started, and the process of the
    // application's own window where it has one. A suite that serves every creation from
    // one instance (the presentation program) hands out the instance the user has open, or
    // the one another export of this program started.
    auto application = std::make_shared<ComDispatch>(dispatch, server);
    const unsigned long windowPid = WindowProcess(*application);
    std::shared_ptr<ComServerProcess> owner = server;
    if (appeared.size() == 1 && (windowPid == 0 || windowPid == appeared.front())) {
        server->adopt({ComServerLaunch::Open(appeared.front()), appeared.front()}, true);
    } else if (windowPid != 0 &&
               std::find(appeared.begin(), appeared.end(), windowPid) != appeared.end()) {
        server->adopt({ComServerLaunch::Open(windowPid), windowPid}, true);
    } else if (auto running = ComServerProcess::Running(windowPid)) {
        server->disown(windowPid);
        owner = running;
    } else {
        server->disown(windowPid);
    }
    owner->join();
    if (owner != server) {
        // The same object, watched by the server of the export that started its process.
        dispatch->AddRef();
        application = std::make_shared<ComDispatch>(dispatch, owner);
    }
    return application;
}

void EndSystemServerCalls() {
    ComServerProcess::EndAllInCalls();
}

}  // namespace dravello
