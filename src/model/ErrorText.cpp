/*
 * Finds the text to show for an error by testing its dynamic type, the program's own types first
 * and what() last.
 */
#include "model/ErrorText.h"

#include "model/VeltoError.h"
#include "model/PlatformError.h"

namespace ErrorText {

QString describe(const std::exception &error)
{
    if (const auto *velto = dynamic_cast<const VeltoError *>(&error))
        return velto->message;
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error))
        return platform->description;
    return QString::fromUtf8(error.what());
}

QString describe(std::exception_ptr error)
{
    try {
        // Rethrowing is how the held exception becomes accessible; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describe(e);
    } catch (...) {
        return QString();
    }
}

} // namespace ErrorText
