/* The part of iconv that zbar's QR decoder uses, for the Windows cross build of the tests' QR
 * reader (MinGW-w64 has no iconv): conversions to UTF-8 from UTF-8 (checked) and ISO-8859-1.
 * Any other pair is refused, as iconv refuses an encoding it does not know. */
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;
iconv_t iconv_open(const char *to, const char *from);
size_t iconv(iconv_t cd, char **in, size_t *inleft, char **out, size_t *outleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif
