/* Preloaded into the command: memfd_create fails as on a system that has
 * none, so that the command's other way of writing standard output runs
 * (exported by name: the build hides symbols by default). A call leaves the
 * file that NO_MEMFD_CALLED names, so that a test knows it ran that way. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

__attribute__((visibility("default"))) int memfd_create(const char *name, unsigned int flags) {
    (void)name;
    (void)flags;
    const char *called = getenv("NO_MEMFD_CALLED");
    if (called != NULL) {
        int fd = open(called, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    errno = ENOSYS;
    return -1;
}
