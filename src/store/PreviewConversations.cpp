/*
 * Builds sample conversations in memory from fixed texts and local calendar dates. Each one looks
 * up a built-in action by name, takes its generation options from that action and receives one
 * question and one answer. The longer reading exchange starts from the first sample and swaps only
 * its messages, so both share title, summary, action and update time. Times are offsets from the
 * start of the preview day, which keeps them consistent with the fixed "now".
 */
#include "store/PreviewConversations.h"

#include "model/ActionDefinition.h"
#include "model/GenerationOptions.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// The match is exact, so renaming a built-in action without changing the samples below ends the
// process here.
const ActionDefinition &builtIn(const QString &name)
{
    for (const ActionDefinition &action : ActionDefinition::builtIns()) {
        if (action.name == name)
            return action;
    }
    std::abort(); // the built-ins always hold the sample actions
}

ConversationMessage sampleMessage(MessageRole role, const QString &text, VeltoDate createdAt,
                                  std::optional<QString> source = std::nullopt)
{
    return {.id = QUuid::createUuid(),
            .role = role,
            .text = text,
            .attachments = {},
            .source = std::move(source),
            .quote = std::nullopt,
            .bookmarked = false,
            .interrupted = false,
            .createdAt = createdAt};
}

// Question and answer both get updatedAt as their creation time, so only their place in the list
// orders them. The source goes to the question alone.
Conversation sample(const QString &actionName, const QString &title, const QString &summary, VeltoDate updatedAt,
                    const QString &question, const QString &answer, std::optional<QString> source = std::nullopt)
{
    const ActionDefinition &action = builtIn(actionName);
    Conversation conversation(action, GenerationOptions(action));
    conversation.title = title;
    conversation.previewSummary = summary;
    conversation.updatedAt = updatedAt;
    conversation.messages = {sampleMessage(MessageRole::user, question, updatedAt, std::move(source)),
                             sampleMessage(MessageRole::assistant, answer, updatedAt)};
    return conversation;
}

VeltoDate localStartOfDay(int year, int month, int day)
{
    // startOfDay() gives the first valid moment of the day, even in a zone where a clock change
    // skips midnight.
    return VeltoDate::fromDateTime(QDate(year, month, day).startOfDay(Qt::LocalTime));
}

} // namespace

namespace PreviewConversations {

VeltoDate previewDate()
{
    return VeltoDate::fromDateTime(QDateTime(QDate(2026, 12, 6), QTime(10, 48), Qt::LocalTime));
}

QList<Conversation> previewConversations()
{
    const VeltoDate day = localStartOfDay(2026, 12, 6); // the preview date's day

    // 38'520 seconds after midnight is 10:42, six minutes before the preview's "now" on a day
    // without a clock change.
    Conversation reading = sample(
        u"总结要点"_s, u"独立书店的读者访谈"_s, u"整理客流、选书习惯与读者原话。"_s, day.addingSeconds(38'520),
        u"午休时，有人进店只看门口的推荐架。几位读者会沿着手写荐书卡找下一本书。有人说：“我来是想碰到一本没打算买的书。”\n\n整理成两个观察，保留一句读者原话。"_s,
        u"## 读者如何在书店发现下一本书\n\n"
        u"1. **入口的推荐架承接了短暂停留**  \n"
        u"   午休读者会在门口先扫一眼。推荐架的位置决定了他们最先接触哪些书。\n\n"
        u"2. **手写荐书卡给了读者浏览的线索**  \n"
        u"   几位读者顺着卡片找到下一本书。店员的只言片语，让漫无目的的逛店有了方向。\n\n"
        u"> “我来是想碰到一本没打算买的书。”  \n"
        u"> 读者访谈"_s,
        u"Notion"_s);
    reading.saved = true;

    // Listed from newest to oldest: 10:42, 09:18 (33'480 s), then one day and three days before
    // the preview day's start, then the previous year. The reading sample must stay first, because
    // previewReadingConversation() takes the first element.
    return {
        reading,
        sample(u"润色文案"_s, u"产品更新邮件"_s, u"把这次版本更新写成一封简短的邮件。"_s, day.addingSeconds(33'480),
               u"把这次版本更新写成一封简短的邮件。"_s,
               u"主题：本周的产品更新\n\n你好，我们已更新了会话搜索和指令筛选。你现在可以更快找到保存的笔记。"_s),
        sample(u"翻译"_s, u"展览手册的英文简介"_s, u"保留策展语气，译成自然的英文。"_s, day.addingSeconds(-86'400),
               u"保留策展语气，译成自然的英文。"_s,
               u"This exhibition explores the relationships between everyday objects and the people who use them."_s),
        sample(u"总结要点"_s, u"周会中的待办事项"_s, u"提取负责人和下一步行动。"_s, day.addingSeconds(-259'200),
               u"提取负责人和下一步行动。"_s, u"1. 整理访谈材料。\n2. 确认下一次评审安排。"_s),
        sample(u"自由提问"_s, u"春季书单推荐语"_s, u"为六本新书各写一句推荐语。"_s, localStartOfDay(2025, 12, 19),
               u"为六本新书各写一句推荐语。"_s, u"请把书名和简介发给我。"_s),
    };
}

Conversation previewReadingConversation()
{
    // Copied by value, since the temporary list is destroyed at the end of this statement.
    Conversation conversation = previewConversations().constFirst();
    // The last message carries this time itself, so the exchange ends exactly at updatedAt. With
    // 10:42 the four messages fall at 10:40:00, 10:40:30, 10:41:30 and 10:42:00.
    const VeltoDate t = conversation.updatedAt;
    conversation.messages = {
        sampleMessage(MessageRole::user,
                      u"整理成两个观察，保留一句读者原话。\n"
                      u"店员：午休的时候，很多人只进来看几分钟。\n"
                      u"读者 A：我通常先看门口的推荐架。\n"
                      u"读者 B：有手写荐书卡的书，我会再多翻几页。\n\n"
                      u"午休时，\n有人进店只看门口的推荐架。\n几位读者会沿着手写荐书卡找下一本书。\n\n"
                      u"有人说：\n“我来是想碰到一本没打算买的书。”"_s,
                      t.addingSeconds(-120), u"Notion"_s),
        sampleMessage(MessageRole::assistant,
                      u"## 读者如何在书店发现下一本书\n\n"
                      u"**01   入口的推荐架承接了短暂停留**\n"
                      u"午休读者会在门口先扫一眼。推荐架的位置决定了他们最先接触哪些书。\n\n"
                      u"**02   手写荐书卡给了读者浏览的线索**\n"
                      u"几位读者顺着卡片找到下一本书。店员的只言片语，让漫无目的的逛店有了方向。\n\n"
                      u"“我来是想碰到一本没打算买的书。”"_s,
                      t.addingSeconds(-90)),
        sampleMessage(MessageRole::user, u"从这两个观察出发，列出书店可以尝试的具体调整。"_s, t.addingSeconds(-30)),
        sampleMessage(MessageRole::assistant,
                      u"### 先从门口的一张桌子开始\n每周轮换三到五本书。每本书配一张手写卡，写下店员推荐它的具体理由。"_s, t),
    };
    return conversation;
}

} // namespace PreviewConversations
