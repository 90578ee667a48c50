/*
 * Builds the one shared processor on first use and returns that same object afterwards.
 */
#include "operations/ProjectProcessor.h"

C_ProjectProcessor &C_ProjectProcessor::getInstance() {
    static C_ProjectProcessor s_instance;
    return s_instance;
}
