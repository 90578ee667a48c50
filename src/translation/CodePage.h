// Conversions between the host's code page and UTF-8 through the companion
// converter, keyed by the current language identifier.
#pragma once

// On true the caller owns *o_ppBuffer and gives it back with releaseConverted.
bool codepageToUtf8(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char **o_ppBuffer,
                    int *o_pLength);
bool utf8ToCodepage(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char **o_ppBuffer,
                    int *o_pLength);
bool codepageToUtf8Buffer(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char *o_pDestination,
                          int *o_pLength, int i_iDestinationSize);
// Hands a converter buffer back through the converter's own ReleaseString.
void releaseConverted(char **io_ppBuffer);
