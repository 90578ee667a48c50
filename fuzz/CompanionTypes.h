// The function types of the two companions, as the library resolves them.
#pragma once

extern "C" {
typedef int (*LX_translateBufferUTF8)(const char *, char *, int, int);
typedef int (*LX_it_SetLanguageID)(const char *);
typedef int (*LX_it_SetBackupLanguages)(const char *);
typedef int (*LX_addDicoMapEx)(const char *, const char *, const char *, const char *, bool);
typedef int (*CB_CodepageToUTF8Len)(const char *, int, const char *, char **, int *);
typedef int (*CB_UTF8ToCodepageLen)(const char *, int, const char *, char **, int *);
typedef void (*CB_ReleaseString)(char **);
}
