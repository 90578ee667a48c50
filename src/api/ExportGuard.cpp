#include "api/ExportGuard.h"

#include <pthread.h>

#include <new>

namespace orvane {
namespace {

std::recursive_mutex *g_pExportLock = nullptr;

// A fork waits for the call in progress, so that the child never inherits
// the lock held by a thread it does not have. The child's copy is made anew:
// the system names a lock's owner by a thread number the child's thread no
// longer has, so the child could not give it back.
void takeBeforeFork() { g_pExportLock->lock(); }
void giveBackInParent() { g_pExportLock->unlock(); }
void makeAnewInChild() { new (g_pExportLock) std::recursive_mutex(); }

}  // namespace

std::recursive_mutex &exportLock() {
    static std::recursive_mutex *s_pLock = [] {
        g_pExportLock = new std::recursive_mutex();
        pthread_atfork(takeBeforeFork, giveBackInParent, makeAnewInChild);
        return g_pExportLock;
    }();
    return *s_pLock;
}

}  // namespace orvane
