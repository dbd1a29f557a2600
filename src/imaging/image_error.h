#pragma once

#include "utility/message_error.h"

// The failure of a picture job, with the message the kiosk shows or logs.
struct ImageErrorKind
{
    static constexpr char name[] = "ImageError";
};
using ImageError = MessageError<ImageErrorKind>;
