// Conversions between the host's code page and UTF-8 through the companion
// converter, keyed by the current language identifier.
#pragma once

#include <cstddef>
#include <string>

// On true the caller owns *o_ppBuffer and gives it back with releaseConverted.
bool codepageToUtf8(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char **o_ppBuffer,
                    int *o_pLength);
bool utf8ToCodepage(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char **o_ppBuffer,
                    int *o_pLength);
bool codepageToUtf8Buffer(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char *o_pDestination,
                          int *o_pLength, int i_iDestinationSize);
// Hands a converter buffer back through the converter's own ReleaseString.
void releaseConverted(char **io_ppBuffer);

// The length of the longest start of a UTF-8 text that holds at most
// i_iMaximum bytes and ends with a whole character. A byte that belongs to
// no character (a stray continuation byte, a byte of the host's code page
// in a separator) counts as one of its own.
std::size_t wholeUtf8Length(const char *i_pText, std::size_t i_iLength, std::size_t i_iMaximum);

// The conversion of a UTF-8 text into the host's code page, at most
// i_iMaximum bytes of it and never a part of a character: the conversion of
// the longest start of the text, in whole characters, that fits (a
// double-byte character is kept whole or left out; what fits may be
// nothing). False, with o_sConverted empty, when the text does not convert
// or converts to nothing.
bool utf8ToCodepageWithin(const char *i_pSource, std::size_t i_iSourceLength, const char *i_szLanguage,
                          std::size_t i_iMaximum, std::string &o_sConverted);
