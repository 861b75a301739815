/*
 * Answers questions about a failure reason from one table: its key, its phrase and whether a new
 * try is pointless. Lookups by reason go through RowOf, and the way back from a key scans the same
 * rows, so a reason added to the enum needs a row here too. System error codes are sorted apart
 * from the table, by IsMachineTrouble.
 */
#include "run/FailureReason.h"

#include "platform/MachineTrouble.h"

namespace dravello {

namespace {

// Whether a new try can change the outcome: `final` when the document itself is the cause
// (its content, its name, its absence), not the engine or the machine.
struct ReasonRow {
    FailureReason reason;
    const char* key;
    const char* phrase;
    bool final;
};

// None has no row, so its key and phrase come out empty and it does not count as final. Keys must
// stay unique, since FailureReasonFromKey returns the first match.
constexpr ReasonRow kReasons[] = {
    {FailureReason::PasswordProtected, "password", "password-protected", true},
    {FailureReason::NotItsKind, "not-its-kind", "not a document of its kind", true},
    {FailureReason::Unreadable, "unreadable", "unreadable (damaged or of an unknown format)", true},
    {FailureReason::NotFound, "not-found", "no such file", true},
    {FailureReason::NotAFile, "not-a-file", "not a regular file", true},
    {FailureReason::ExportFailed, "export-failed", "no PDF could be written", false},
    {FailureReason::TimedOut, "timed-out", "the office engine timed out", false},
    {FailureReason::EngineStopped, "engine-stopped", "the office engine stopped or crashed", false},
    {FailureReason::EngineCannotStart, "engine-unavailable", "the office engine cannot start",
     false},
    {FailureReason::Machine, "machine",
     "the machine could not do its part (a full or read-only disk, too many open files, an "
     "input/output error)",
     false},
    {FailureReason::TooLarge, "too-large",
     "the document needs more memory than the office engine may use", true},
    {FailureReason::NoFamily, "no-family", "no export family", true},
    {FailureReason::RenderFailed, "render-failed", "rendering failure", false},
    {FailureReason::ImagesNotSaved, "images-not-saved", "page images not saved", false},
    {FailureReason::Stopped, "stopped", "stopped", false},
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

// The match is exact and case-sensitive: "timed-out" gives TimedOut, but "Timed-Out" or an empty
// key gives None, so a caller cannot tell an unknown key from a converted document.
FailureReason FailureReasonFromKey(const QString& key) {
    for (const ReasonRow& row : kReasons)
        if (key == QLatin1String(row.key)) return row.reason;
    return FailureReason::None;
}

QString FailureReasonPhrase(FailureReason reason) {
    const ReasonRow* row = RowOf(reason);
    return row ? QString::fromLatin1(row->phrase) : QString();
}

bool IsFinalFailure(FailureReason reason) {
    const ReasonRow* row = RowOf(reason);
    return row && row->final;
}

// The caller supplies the fallback, because only it knows which step on the document met the
// error.
FailureReason ReasonOfSystemError(int code, FailureReason ofTheDocument) {
    return IsMachineTrouble(code) ? FailureReason::Machine : ofTheDocument;
}

}  // namespace dravello
