/*
 * Swaps libxml2's error handlers for empty functions and restores the saved pairs of function and
 * context on destruction.
 */
#include "xml/Errors.h"

#include <libxml/globals.h>

namespace orvane::xml {
namespace {

void ignoreGenericError(void *, const char *, ...) {}
void ignoreStructuredError(void *, xmlErrorPtr) {}

}  // namespace

SilencedErrorOutput::SilencedErrorOutput()
    : m_pfnGeneric(xmlGenericError), m_pGenericContext(xmlGenericErrorContext), m_pfnStructured(xmlStructuredError),
      m_pStructuredContext(xmlStructuredErrorContext) {
    // A null function here would bring back libxml2's default handler, which prints to standard
    // error.
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructuredError);
}

SilencedErrorOutput::~SilencedErrorOutput() {
    xmlSetStructuredErrorFunc(m_pStructuredContext, m_pfnStructured);
    xmlSetGenericErrorFunc(m_pGenericContext, m_pfnGeneric);
}

}  // namespace orvane::xml
