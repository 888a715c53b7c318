#pragma once

#include <QList>
#include <algorithm>

// The bookkeeping the fake dialogs share: requests wait, in order, until the test answers them.
namespace OpenRequests {

// Requests not answered yet.
template<typename Request> qsizetype count(const QList<Request> &requests)
{
    return std::count_if(requests.cbegin(), requests.cend(), [](const Request &r) { return !r.answered; });
}

// Marks the oldest open request that `matches` as answered and hands `answer` a copy of it (the
// answer may record further requests). False when none is open.
template<typename Request, typename Matches, typename Answer>
bool answerOldest(QList<Request> &requests, Matches matches, Answer answer)
{
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (requests[i].answered || !matches(requests[i]))
            continue;
        requests[i].answered = true;
        const Request request = requests[i];
        answer(request);
        return true;
    }
    return false;
}

// The same for any open request.
template<typename Request, typename Answer> bool answerOldest(QList<Request> &requests, Answer answer)
{
    return answerOldest(requests, [](const Request &) { return true; }, answer);
}

} // namespace OpenRequests
