#pragma once

#include <QString>
#include <functional>

// Reads texts aloud, one utterance at a time.
class Speaker
{
public:
    virtual ~Speaker() = default;

    virtual bool isSpeaking() const = 0;
    // Stops the current utterance at once (not at a word boundary).
    virtual void stop() = 0;
    // Speaks one utterance of the whole text.
    virtual void say(const QString &text) = 0;

    // Told, with a text for the user, when nothing can be spoken (no engine, no audio device).
    std::function<void(const QString &problem)> onProblem;
};
