#pragma once

#include <QString>

namespace dravello {

// Why a document was not converted, from the step that failed: the engine's answer, its
// watchdog, the worker's own checks or the rasteriser. Each reason has a stable key for
// machine-readable reports and a short English phrase for people.
enum class FailureReason {
    None,               // converted
    PasswordProtected,  // the document asks for a password to open
    NotItsKind,         // the content is not a document of the kind its name says
    Unreadable,         // neither the warm engine nor a one-shot conversion could read it
    NotFound,           // no file at the path
    NotAFile,           // a folder, FIFO or device named like a document
    ExportFailed,       // read, but no PDF could be written
    TimedOut,           // the engine did not answer in time
    EngineStopped,      // the engine stopped or crashed during the document
    EngineCannotStart,  // the engine could not be started
    Machine,            // the machine's passing trouble: a full or read-only disk, too many
                        // open files, an input/output error, a conversion not started
    TooLarge,           // the engine passed its memory cap on the document
    NoFamily,           // the name belongs to no export family
    RenderFailed,       // the PDF could not be rendered
    ImagesNotSaved,     // some page images could not be written
    Stopped,            // the run was stopped
};

// "password", "not-its-kind", ...; empty for None.
QString FailureReasonKey(FailureReason reason);
// The reason with `key`, or None when no reason has that key.
FailureReason FailureReasonFromKey(const QString& key);
// "password-protected", "not a document of its kind", ...; empty for None.
QString FailureReasonPhrase(FailureReason reason);
// Whether a document that failed for `reason` fails again however often it is tried (its
// content, name or absence is the cause): a password, not of its kind, unreadable, not found,
// not a file, too large, no family. The engine's or the machine's troubles (timed out, the
// engine stopped or unavailable, the machine's trouble, a PDF or images not written, a stop)
// are not.
bool IsFinalFailure(FailureReason reason);
// The reason of a failure that the system explained with the error `code` (errno,
// GetLastError()): Machine for the machine's trouble, else `ofTheDocument`.
FailureReason ReasonOfSystemError(int code, FailureReason ofTheDocument);

}  // namespace dravello
