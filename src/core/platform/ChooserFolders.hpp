#pragma once
// Where each file chooser opens: the folder last chosen in that chooser, kept
// in the preferences ("chooserFolder.<kind>.v1", as a file URI so its bytes
// stay exact), else the chooser's own default under home. Never the
// process's working folder.
//
// Qt's chooser cannot list a folder whose name is not UTF-8, so such a folder
// is neither remembered nor offered. GUI thread (it reads the preferences).
//
//   panel.setDirectory(ChooserFolders::start(ChooserFolders::Kind::scan));
//   …
//   ChooserFolders::remember(ChooserFolders::Kind::scan, chosenFolder);

#include <QString>

namespace qv::ChooserFolders {

enum class Kind {
    scan,            // Scan a Folder…: home
    exportRecords,   // the scan export: the documents folder
    copySource,      // what Copy to Another Volume copies: home
    copyDestination, // where it copies to: home
    supportReport,   // where the support report is saved: home
};

// The folder the chooser opens in.
QString start(Kind kind);

// Remembers the folder a choice was made in: chosen itself when it is a
// folder, else the folder holding it. Nothing for a folder that does not
// exist or whose name Qt's chooser could not open again.
void remember(Kind kind, const QString& chosen);

} // namespace qv::ChooserFolders
