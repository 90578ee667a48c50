/* Compiled in every C and C++ language mode by header_modes_test.sh, with
 * -Wall -Wextra -pedantic -Werror: the public header must be clean in each. */
#include <orvane/Orvane_lib.h>

#if (defined(__cplusplus) && __cplusplus >= 201103L) ||                                                                \
    (!defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifndef ORVANE_STATIC_ASSERT
#error "the record layout checks are missing in a mode that has static assertions"
#endif
#endif

int orvane_header_mode_check(void);

int orvane_header_mode_check(void) {
    T_ErrorReport report;
    T_Modification modification;
    report.m_iCode = XML_RETOUR_OK;
    modification.cKind = MODIFICATION_TEXT;
    return report.m_iCode + modification.cKind + ORVANE_VERSION_MAJOR * 0;
}
