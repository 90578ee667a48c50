// libxml2's process-wide parser defaults, set in one place: one function for
// each situation in which the library parses. What one of them switches on
// stays in force for every later parse of the process, as libxml2 keeps it.
#pragma once

namespace orvane::xml {

// No document, external DTD or external entity is ever fetched from the
// network: the no-network entity loader is installed for good. A work copy's
// references to the files beside it are read from the work folder.
void refuseNetworkEntities();

// libxml2 keeps these defaults for each thread: every call starts by
// giving its thread the defaults the library's earlier calls left, so that
// a call answers the same from whichever thread it comes.
void carryDefaultsToThisThread();

// The streaming rewrites (translated copy, field modifications): entity
// references substituted by their text, no network.
void useStreamingRewriteDefaults();

// The trees of the one-call operations (decryption, projection, buffers):
// entity references substituted by their text.
void useTreeOperationDefaults();

// A stylesheet whose result is handed over as a tree: entity substitution,
// no external DTD loaded, no network.
void useStylesheetToTreeDefaults();

// A stylesheet written straight into a file, and the workflow's projection:
// entity substitution, external DTDs loaded, no network.
void useStylesheetToFileDefaults();

}  // namespace orvane::xml
