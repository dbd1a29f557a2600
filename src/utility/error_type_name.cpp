#include "error_type_name.h"

#include "utility/message_error.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

QString errorTypeName(const std::exception &error)
{
    if (const auto *named = dynamic_cast<const NamedError *>(&error))
        return named->typeName();
    const char *name = typeid(error).name();
#if __has_include(<cxxabi.h>)
    // GCC's and Clang's (MinGW's too) names are mangled; MSVC's are readable already.
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled)
        return QString::fromLatin1(demangled.get());
#endif
    return QString::fromLatin1(name);
}
