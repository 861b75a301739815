#pragma once

#include <QString>
#include <QStringList>

#include "run/OutputLayout.h"

namespace dravello {

// How much of the processor a run's threads (the worker, its export and render threads) ask
// for.
enum class WorkPriority {
    Idle,    // only what nothing else wants: a run in the window never slows the desktop
    Normal,  // that of the thread that starts the run (the command line's users `nice` it)
};

// The settings of one conversion run, captured from the front end when the run starts
// and read by the worker (and by each export call) for the whole run.
struct RunSettings {
    QStringList documentPaths;  // entry i = row i of the document list at the start
    int imageSizeLevel = 0;     // 3 large, 2 medium, 1 small
    QString imageExtension;     // ".jpg", ".png" or ".bmp"
    int officeSuite = 0;        // 0 Microsoft Office, 1 WPS
    QString runFolder;          // output directory + "/" + run folder name
    // The page PNGs, intermediates of several MB a page, are written in the private temp
    // workspace instead of the document folder: a run into a run folder on a shared file
    // system keeps them off it.
    bool pagePngsInWorkspace = false;
    // Told of each document folder the run claims (a run that keeps a journal); may be empty.
    FolderClaimObserver folderClaimObserver;
    WorkPriority workPriority = WorkPriority::Idle;  // chosen by the front end
    // How long an office engine may take to answer one request, in seconds; 0: its default
    // (EngineTimeoutSeconds). Set before the first engine starts: engines read it at any time.
    int engineTimeoutSeconds = 0;
};

// The process-wide record. Written only by a front end before it starts a worker.
RunSettings& TheRunSettings();

// The size buttons of the window ("大", "中", "小"); None when no button is checked.
enum class SizeButton { None, Large, Medium, Small };

// What the front end reads off its controls, as plain values, in capture order.
struct RunCaptureInput {
    QStringList listPaths;  // column 0 of every row, first to last
    // Which size button is checked.
    SizeButton checkedSizeButton = SizeButton::None;
    QString formatText;       // text of the format box ("JPG", "PNG", "BMP")
    QString suiteText;        // text of the suite box ("MS Office", "WPS")
    QString outputDirectory;  // text of the output directory box, taken unchanged
};

// Fills `settings` from `input` in the capture order; a value that matches nothing
// leaves the previous one. `runFolderName` is appended to the output directory with a
// separator even when the directory already ends with one.
void CaptureRunSettings(RunSettings& settings, const RunCaptureInput& input,
                        const QString& runFolderName);

// Creates the run folder if it is not an existing directory: one level only, the
// outcome is not checked.
void CreateRunFolder(const QString& runFolder);

}  // namespace dravello
