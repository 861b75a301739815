#pragma once

#include <QString>

namespace dravello {

// The private folder of this process that holds the temp PDFs of the documents being
// exported and rendered (and the page PNGs of a run that keeps them there). It lies under the
// system temp location (never in the current directory, so no PDF of the user's is ever
// touched), is created on first use and is removed when the process exits; one that a killed
// process left is removed by the next process that makes its own (ProcessFolders). Only the
// worker of the current run uses it.
class TempWorkspace {
  public:
    // The folder, created if it does not exist yet; empty when it cannot be created.
    static QString path();
    // The temp PDF inside the folder ("temp.pdf"); empty when the folder cannot be created.
    static QString tempPdfPath();
    // The temp PDF of document `index` of a run whose documents overlap ("temp-3.pdf").
    static QString tempPdfPath(int index);
    // Removes the folder with everything in it; the next path() creates a fresh one.
    static void remove();
    // Removes the folder as remove() does, but for good: path() is empty from then on, so
    // that nothing makes the folder again while the process ends. False while something in
    // it could not be removed (a file still open); a later call tries again.
    static bool removeForGood();
};

}  // namespace dravello
