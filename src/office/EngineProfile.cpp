#include "office/EngineProfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include "office/FontReplacements.h"
#include "platform/linux/NoFollowFolder.h"

namespace dravello {

namespace {

constexpr int kMaxProfiles = 64;

// The settings every engine start gets, as items of the profile's registrymodifications.xcu:
// - Calc's formula bar starts hidden: Debian's no-GUI Calc lacks the bar's UI file, and the
//   engine always creates that window, so without this every spreadsheet fails to load;
// - document macros are disabled (the engine is also never asked to run them);
// - no lock files next to the user's documents (they go stale when an engine is killed);
// - links are never updated and remote content from untrusted documents is blocked;
// - every http, https and ftp request goes to a proxy that does not exist, so that nothing
//   a document refers to (a web page's style sheet or background, say) is ever fetched;
// - no autosave or recovery data is written;
// - Writer neither checks spelling as it goes nor collects words for completion: both run
//   whenever the engine waits between two requests of a conversion, and hold up the next one
//   (a twentieth of a text document's load and export); neither shows on a printed page;
// - the window furniture of each document's view that a conversion never shows (see below);
// - the font replacement table (see below).
const char* const kSettings[] = {
    R"(<item oor:path="/org.openoffice.Office.Views/Windows"><node oor:name="scalc/26100" oor:op="replace"><node oor:name="UserData"><prop oor:name="Data" oor:op="fuse" oor:type="xs:string"><value>V2,H,20</value></prop></node></node></item>)",
    R"(<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentOOoLockFile" oor:op="fuse"><value>false</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentSystemFileLocking" oor:op="fuse"><value>false</value></prop></item>)",
    // The two applications number their link modes differently: Writer 0 never, 1 on
    // request, 2 always; Calc 0 always, 1 never, 2 on request.
    R"(<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetProxyType" oor:op="fuse"><value>2</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetNoProxy" oor:op="fuse"><value></value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyPort" oor:op="fuse"><value>9</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyPort" oor:op="fuse"><value>9</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetFTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetFTPProxyPort" oor:op="fuse"><value>9</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Recovery/AutoSave"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Recovery/RecoveryInfo"><prop oor:name="Enabled" oor:op="fuse"><value>false</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Linguistic/SpellChecking"><prop oor:name="IsSpellAuto" oor:op="fuse"><value>false</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Completion"><prop oor:name="Enable" oor:op="fuse"><value>false</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Completion"><prop oor:name="CollectWords" oor:op="fuse"><value>false</value></prop></item>)",
    R"(<item oor:path="/org.openoffice.Office.Common/Font/Substitution"><prop oor:name="Replacement" oor:op="fuse"><value>true</value></prop></item>)",
};

// The office's own font replacement table, one entry per face name of FontReplacements.h.
// "Always" makes an entry apply even where the named face is installed (the engine never
// applies entries without it), and for export as well as on screen. The properties come in
// the order in which the engine writes them back, so a seeded profile stays as it is.
constexpr char kFontPair[] =
    R"(<item oor:path="/org.openoffice.Office.Common/Font/Substitution/FontPairs"><node oor:name="%1" oor:op="replace"><prop oor:name="Always" oor:op="fuse"><value>true</value></prop><prop oor:name="ReplaceFont" oor:op="fuse"><value>%1</value></prop><prop oor:name="OnScreenOnly" oor:op="fuse"><value>false</value></prop><prop oor:name="SubstituteFont" oor:op="fuse"><value>%2</value></prop></node></item>)";

// The engine gives every document it loads a view with a sidebar and a status bar, built
// from their layout files, whose panels it then keeps up to date while the document loads and
// exports; a conversion never shows them. Both start hidden in every module (the sidebar is the
// child window 10336): about a tenth of a text document's load and export.
struct Module {
    const char* name;         // of the view's windows
    const char* windowState;  // the settings group of its bars
};
constexpr Module kModules[] = {{"swriter", "WriterWindowState"},
                               {"scalc", "CalcWindowState"},
                               {"simpress", "ImpressWindowState"},
                               {"sdraw", "DrawWindowState"}};
constexpr char kHiddenSidebar[] =
    R"(<item oor:path="/org.openoffice.Office.Views/Windows"><node oor:name="%1/10336" oor:op="replace"><node oor:name="UserData"><prop oor:name="Data" oor:op="fuse" oor:type="xs:string"><value>V2,H,0</value></prop></node></node></item>)";
constexpr char kHiddenStatusBar[] =
    R"(<item oor:path="/org.openoffice.Office.UI.%1/UIElements/States"><node oor:name="private:resource/statusbar/statusbar" oor:op="replace"><prop oor:name="Visible" oor:op="fuse"><value>false</value></prop></node></item>)";

QList<QByteArray> HiddenViewSettings() {
    QList<QByteArray> items;
    for (const Module& module : kModules) {
        items << QString::fromLatin1(kHiddenSidebar).arg(QLatin1String(module.name)).toUtf8()
              << QString::fromLatin1(kHiddenStatusBar)
                     .arg(QLatin1String(module.windowState))
                     .toUtf8();
    }
    return items;
}

QList<QByteArray> FontReplacementSettings() {
    QList<QByteArray> items;
    for (const FontReplacement& replacement : kFontReplacements) {
        const QString face = QString::fromUtf8(replacement.face);
        for (const std::string& name : ReplacedNames(replacement)) {
            items
                << QString::fromLatin1(kFontPair).arg(QString::fromStdString(name), face).toUtf8();
        }
    }
    return items;
}

constexpr char kSettingsFile[] = "registrymodifications.xcu";

constexpr char kEmptySettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "</oor:items>\n";

QString CacheRoot() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return (cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : cache) +
           QStringLiteral("/dravello");
}

}  // namespace

EngineProfile::EngineProfile(QString name) : m_name(std::move(name)) {}

EngineProfile::~EngineProfile() {
    if (m_lockFd >= 0) ::close(m_lockFd);
}

bool EngineProfile::prepare(QString* error) {
    return lockFolder(error) && seedSettings(error);
}

QString EngineProfile::url() const {
    return QUrl::fromLocalFile(m_folder).toString(QUrl::FullyEncoded);
}

bool EngineProfile::lockFolder(QString* error) {
    if (m_lockFd >= 0) return true;
    const QString root = CacheRoot();
    if (!QDir().mkpath(root)) {
        *error = QStringLiteral("cannot create the cache folder %1").arg(root);
        return false;
    }
    for (int n = 0; n < kMaxProfiles; ++n) {
        const QString folder = root + QStringLiteral("/%1-%2").arg(m_name).arg(n);
        const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral(".lock"));
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = fd;
            m_folder = folder;
            return true;
        }
        ::close(fd);
    }
    *error = QStringLiteral("no free office profile in %1").arg(root);
    return false;
}

bool EngineProfile::seedSettings(QString* error) const {
    const QString path = m_folder + QStringLiteral("/user/") + QLatin1String(kSettingsFile);
    // The engine writes its profile and may have put links in it: none is followed. A link or
    // file in place of the user folder goes, and so does one in place of the settings.
    QDir().mkpath(m_folder);
    const NoFollowFolder profile = NoFollowFolder::open(m_folder);
    const QString user = QStringLiteral("user");
    NoFollowFolder settingsFolder = profile.makeFolder(user);
    if (!settingsFolder.isOpen() && profile.isOpen() && profile.remove(user))
        settingsFolder = profile.makeFolder(user);
    QByteArray content = kEmptySettings;
    const QString name = QLatin1String(kSettingsFile);
    const auto read = settingsFolder.read(name, &content);
    if (!settingsFolder.isOpen() || read == NoFollowFolder::Status::Failed) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    if (read != NoFollowFolder::Status::Done) content = kEmptySettings;
    // The engine rewrites this file itself; an item it dropped or changed is added again,
    // and a later item overrides an earlier one.
    QList<QByteArray> settings(std::begin(kSettings), std::end(kSettings));
    settings << HiddenViewSettings() << FontReplacementSettings();
    QByteArray missing;
    for (const QByteArray& setting : settings) {
        if (!content.contains(setting)) missing += setting + '\n';
    }
    if (missing.isEmpty()) return true;
    const qsizetype end = content.lastIndexOf("</oor:items>");
    if (end < 0) content = QByteArray(kEmptySettings);
    content.insert(end < 0 ? content.lastIndexOf("</oor:items>") : end, missing);
    if (!settingsFolder.replace(name, content)) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace dravello
