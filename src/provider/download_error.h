#pragma once

#include "utility/message_error.h"

// A failure of the online booking: transport, service answer or file write.
struct DownloadErrorKind
{
    static constexpr char name[] = "DownloadError";
};
using DownloadError = MessageError<DownloadErrorKind>;
