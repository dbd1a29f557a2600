/*
 * Converts text to UTF-8 one character at a time. iconv_open() puts the chosen pair into the
 * descriptor itself, so nothing is allocated and iconv_close() has nothing to free. iconv() moves
 * the caller's pointers and counts only after a whole character is written, so after an error they
 * stand at the character that was not converted.
 */
#include "iconv.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

/* Neither value is 0 or -1, so a valid descriptor is never null nor the failure value of
   iconv_open(). */
enum { FROM_UTF8 = 1, FROM_LATIN1 = 2 };

static int is_utf8(const char *name)
{
    return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}

static int is_latin1(const char *name)
{
    return strcasecmp(name, "ISO8859-1") == 0 || strcasecmp(name, "ISO-8859-1") == 0 ||
           strcasecmp(name, "LATIN1") == 0;
}

iconv_t iconv_open(const char *to, const char *from)
{
    if (is_utf8(to) && is_utf8(from))
        return (iconv_t)FROM_UTF8;
    if (is_utf8(to) && is_latin1(from))
        return (iconv_t)FROM_LATIN1;
    errno = EINVAL;
    return (iconv_t)-1;
}

/* The length of the well-formed UTF-8 sequence at s (n bytes left), or 0. */
static size_t utf8_length(const unsigned char *s, size_t n)
{
    size_t length, i;
    unsigned int code;
    if (s[0] < 0x80)
        return 1;
    /* 0xc0 and 0xc1 could only start overlong forms of ASCII, so the range begins at 0xc2. */
    if (s[0] >= 0xc2 && s[0] <= 0xdf)
        length = 2, code = s[0] & 0x1f;
    else if (s[0] >= 0xe0 && s[0] <= 0xef)
        length = 3, code = s[0] & 0x0f;
    else if (s[0] >= 0xf0 && s[0] <= 0xf4)
        length = 4, code = s[0] & 0x07;
    else
        return 0;
    /* Checked before the loop, which would otherwise read past the end of the input. */
    if (n < length)
        return 0;
    for (i = 1; i < length; i++) {
        if ((s[i] & 0xc0) != 0x80)
            return 0;
        /* Each continuation byte adds six bits: 0xe2 0x82 0xac gives 0x2, then 0x82, then 0x20ac. */
        code = code << 6 | (s[i] & 0x3f);
    }
    /* Refuses overlong forms, surrogates and codes above 0x10ffff, which the lead byte alone does
       not rule out. */
    if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
        (length == 4 && (code < 0x10000 || code > 0x10ffff)))
        return 0;
    return length;
}

size_t iconv(iconv_t cd, char **in, size_t *inleft, char **out, size_t *outleft)
{
    if (in == NULL || *in == NULL)
        return 0; /* no shift state to reset */
    while (*inleft > 0) {
        const unsigned char *s = (const unsigned char *)*in;
        unsigned char buffer[2];
        const unsigned char *bytes = s;
        size_t consumed, produced;
        if (cd == (iconv_t)FROM_UTF8) {
            consumed = produced = utf8_length(s, *inleft);
            if (consumed == 0) {
                errno = EILSEQ;
                return (size_t)-1;
            }
        } else {
            consumed = 1;
            if (s[0] < 0x80) {
                produced = 1;
            } else {
                /* The top two bits go into the lead byte and the low six into the second: 0xe9
                   becomes 0xc3 0xa9. */
                buffer[0] = (unsigned char)(0xc0 | s[0] >> 6);
                buffer[1] = (unsigned char)(0x80 | (s[0] & 0x3f));
                bytes = buffer;
                produced = 2;
            }
        }
        /* Tested before anything is written, so the caller can go on from this character with a
           new output buffer. */
        if (*outleft < produced) {
            errno = E2BIG;
            return (size_t)-1;
        }
        memcpy(*out, bytes, produced);
        *in += consumed, *inleft -= consumed;
        *out += produced, *outleft -= produced;
    }
    return 0;
}

int iconv_close(iconv_t cd)
{
    (void)cd;
    return 0;
}
