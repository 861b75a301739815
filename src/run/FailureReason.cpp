#include "run/FailureReason.h"

namespace dravello {

namespace {

struct ReasonRow {
    FailureReason reason;
    const char* key;
    const char* phrase;
};

constexpr ReasonRow kReasons[] = {
    {FailureReason::PasswordProtected, "password", "password-protected"},
    {FailureReason::NotItsKind, "not-its-kind", "not a document of its kind"},
    {FailureReason::Unreadable, "unreadable", "unreadable (damaged or of an unknown format)"},
    {FailureReason::NotFound, "not-found", "no such file"},
    {FailureReason::NotAFile, "not-a-file", "not a regular file"},
    {FailureReason::ExportFailed, "export-failed", "no PDF could be written"},
    {FailureReason::TimedOut, "timed-out", "the office engine timed out"},
    {FailureReason::EngineStopped, "engine-stopped", "the office engine stopped or crashed"},
    {FailureReason::EngineCannotStart, "engine-unavailable", "the office engine cannot start"},
    {FailureReason::TooLarge, "too-large",
     "the document needs more memory than the office engine may use"},
    {FailureReason::NoFamily, "no-family", "no export family"},
    {FailureReason::RenderFailed, "render-failed", "rendering failure"},
    {FailureReason::ImagesNotSaved, "images-not-saved", "page images not saved"},
    {FailureReason::Stopped, "stopped", "stopped"},
};

const ReasonRow* RowOf(FailureReason reason) {
    for (const ReasonRow& row : kReasons)
        if (row.reason == reason) return &row;
    return nullptr;
}

}  // namespace

QString FailureReasonKey(FailureReason reason) {
    const ReasonRow* row = RowOf(reason);
    return row ? QString::fromLatin1(row->key) : QString();
}

FailureReason FailureReasonFromKey(const QString& key) {
    for (const ReasonRow& row : kReasons)
        if (key == QLatin1String(row.key)) return row.reason;
    return FailureReason::None;
}

QString FailureReasonPhrase(FailureReason reason) {
    const ReasonRow* row = RowOf(reason);
    return row ? QString::fromLatin1(row->phrase) : QString();
}

}  // namespace dravello
