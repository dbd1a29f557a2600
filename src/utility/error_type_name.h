#pragma once

#include <QString>
#include <exception>

// The name of an exception's type as the logs and the crash reports give it: a NamedError's own
// ("CopyFileError"), else the compiler's name demangled ("std::runtime_error").
QString errorTypeName(const std::exception &error);
