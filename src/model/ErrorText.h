#pragma once

#include <QString>
#include <exception>

// The text shown for an error: a VeltoError's message, a PlatformError's description, otherwise
// what() (empty for something that is not a std::exception).
namespace ErrorText {

QString describe(const std::exception &error);
QString describe(std::exception_ptr error);

} // namespace ErrorText
