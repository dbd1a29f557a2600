#pragma once

#include "utility/message_error.h"

// A failure of the offline cache or its folders.
struct CacheErrorKind
{
    static constexpr char name[] = "CacheError";
};
using CacheError = MessageError<CacheErrorKind>;
