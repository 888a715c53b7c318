#pragma once

#include "model/VeltoError.h"

#include <QString>

// A refused action file. Its message is the sentence shown to the user.
class ActionFileError : public VeltoError
{
public:
    enum class Kind {
        Invalid,     // the action fails validation; the message is its validation message
        TooLarge,    // more than ActionFile::maximumSize bytes
        Unsupported, // another format name or schema version
    };

    static ActionFileError invalid(const QString &validationMessage);
    static ActionFileError tooLarge();
    static ActionFileError unsupported();

    Kind kind;

private:
    ActionFileError(Kind kind, QString message) : VeltoError(std::move(message)), kind(kind) {}
};
