// The owner of the work folder and of what outputs may not overwrite.
//
// Processes share the work folder of an installation: each one keeps its
// work copies in a run folder of its own inside it ("orvane-<pid>.XXXXXX",
// mode 0700), which it holds locked while it lives and removes when the
// library is unloaded. A process never reads, writes or removes another
// one's run folder while that one lives; the folder of a process that ended
// is removed by the next catalogue built there.
#pragma once

#include "platform/Output.h"

#include <string>
#include <vector>

// This process's run folder inside the work folder in force
// (getWorkDirectory), ending with '/', made on first use. Empty when it
// cannot be made, after a trace that names the work folder and how to set
// another.
std::string getRunDirectory();
// The files a work copy names by relative references (a DTD, an included
// stylesheet, a document) were put beside the copies, in the work folder,
// before each process had a run folder: for a path of this process's run
// folder that the run folder does not hold, the same name in the work
// folder. False for any other path (a "file://" URL is read as its path).
bool workFolderFileFor(const std::string &i_sPath, std::string &o_sPath);
// The work folder (ending with '/') that holds a folder of this process's
// run folders, given with or without a final '/'; false for any other
// folder. What may be read beside a work copy may be read there too.
bool workFolderOfRunFolder(const std::string &i_sFolder, std::string &o_sWorkFolder);
// What the catalogue's building cleans: this process's own work copies,
// the run folders of processes that ended, and the translated copies that
// earlier versions left at the top of the work folder (*.xsl.*, then
// *.trd.*). Everything of a process that lives stays.
void cleanWorkDirectory();
// When the library is unloaded: this process's run folders go, with every
// work copy in them, and so does what this module holds.
void removeRunDirectories();

// ---- outputs ----------------------------------------------------------------------
// A companion library as it was loaded: a file of the installation.
void registerInstallationFile(const std::string &i_sPath);

enum class OutputRefusal {
    NONE,
    INPUT,         // one of the call's inputs, by another name or a link
    INSTALLATION,  // the library, a companion, Orvane.ini, or anything in Modeles/
    WORK_COPY      // a work copy in use (anything in this process's run folder or the translation cache)
};
// Why the target may not be written, before anything is: it is one of the
// inputs (the same file, whatever the names), a file of the installation,
// or lies in Modeles/, in this process's run folder or in the translation
// cache's folder.
OutputRefusal refusalOf(const orvane::platform::OutputTarget &i_target, const std::vector<std::string> &i_vInputs);
// The trace line of a refusal.
void traceRefusal(const std::string &i_sTarget, OutputRefusal i_eRefusal);
