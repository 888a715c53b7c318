#pragma once

// Random Markdown text for the rendering benchmarks.

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace BenchMarkdown {

// `count` words, some of them bold, code, italic or links, and struck through when `struck`.
inline QString words(QRandomGenerator &random, int count, bool struck = false)
{
    using namespace Qt::StringLiterals;
    static const QStringList pool = {u"render"_s, u"文本"_s, u"layout"_s, u"模型"_s, u"answer"_s, u"快速"_s,
                                     u"stream"_s, u"段落"_s, u"token"_s,  u"window"_s, u"列表"_s, u"value"_s};
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QString w = pool[random.bounded(int(pool.size()))];
        switch (random.bounded(struck ? 14 : 12)) {
        case 0: w = u"**"_s + w + u"**"_s; break;
        case 1: w = u"`"_s + w + u"()`"_s; break;
        case 2: w = u"*"_s + w + u"*"_s; break;
        case 3: w = u"[" + w + u"](https://example.org/"_s + w + u")"_s; break;
        case 4:
            if (struck)
                w = u"~~"_s + w + u"~~"_s;
            break;
        default: break;
        }
        out << w;
    }
    return out.join(u' ');
}

} // namespace BenchMarkdown
