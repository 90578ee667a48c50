#include "api/ExportGuard.h"

#include <pthread.h>

#include <new>

namespace orvane {
namespace {

// Freed with the library: a heap one would be lost when a host unloads it.
std::recursive_mutex g_exportLock;
std::recursive_mutex *const g_pExportLock = &g_exportLock;

// A fork waits for the call in progress, so that the child never inherits
// the lock held by a thread it does not have. The child's copy is made anew:
// the system names a lock's owner by a thread number the child's thread no
// longer has, so the child could not give it back.
void takeBeforeFork() { g_pExportLock->lock(); }
void giveBackInParent() { g_pExportLock->unlock(); }
void makeAnewInChild() { new (g_pExportLock) std::recursive_mutex(); }

}  // namespace

std::recursive_mutex &exportLock() {
    static const bool s_bForkWaits = pthread_atfork(takeBeforeFork, giveBackInParent, makeAnewInChild) == 0;
    (void)s_bForkWaits;
    return g_exportLock;
}

}  // namespace orvane
