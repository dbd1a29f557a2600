#pragma once

#include "utility/message_error.h"

// A failure of the offline cache or its folders.
using CacheError = MessageError<struct CacheErrorKind>;
