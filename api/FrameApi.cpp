// Exports of the library frame live with their families; this file keeps
// the shared object's own checks.
#include <orvane/Orvane_lib.h>
