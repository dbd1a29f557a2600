#pragma once

#include "utility/message_error.h"

// A failure of the online booking: transport, service answer or file write.
using DownloadError = MessageError<struct DownloadErrorKind>;
