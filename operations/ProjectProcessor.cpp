/*
 * Hands out one shared processor, built on first use, whose decrypt here answers false and nulls
 * the caller's document.
 */
#include "operations/ProjectProcessor.h"

C_ProjectProcessor &C_ProjectProcessor::getInstance() {
    static C_ProjectProcessor s_instance;
    return s_instance;
}

bool C_ProjectProcessor::decrypt(const char *, const unsigned char *, int, xmlDocPtr *o_ppDoc) {
    if (o_ppDoc != nullptr) *o_ppDoc = nullptr;
    return false;
}
