/*
 * Builds records whose fields are set from fixed texts and the arguments, so calling a builder
 * again with the same arguments repeats those values for comparison. The larger builders call the
 * smaller ones with seeds derived from their own, which gives nested records their own ids.
 */
#include "support/RecordFixtures.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The kind keeps records of different types apart under one seed. Seed 1 with kind 1 gives
// a0b1c2d4-e4f6-4a6b-8c7d-1e2f30410101. The last bytes keep only the low 8 bits of the seed, but
// the first field still separates seeds 1 and 257.
QUuid seededId(int seed, int kind)
{
    return QUuid(static_cast<uint>(0xA0B1C2D3u + static_cast<uint>(seed)), static_cast<ushort>(0xE4F5 + kind),
                 0x4A6B, 0x8c, 0x7d, 0x1e, 0x2f, 0x30, 0x41, static_cast<uchar>(seed), static_cast<uchar>(kind));
}

VeltoDate seededDate(int seed)
{
    // The step per seed is about 14 times the spacing of doubles of this size, so neighbouring
    // seeds give different values.
    return {789'012'345.678'901'234 + seed * 0.000'001'7};
}

} // namespace

namespace RecordFixtures {

ActionDefinition action(int seed)
{
    ActionDefinition a;
    a.id = seededId(seed, 1);
    a.name = u"摘要 %1"_s.arg(seed);
    a.iconName = u"lucide:list-checks"_s;
    a.summary = u"整理要点 · café"_s;
    a.version = u"2.3.%1"_s.arg(seed);
    // The flags vary with the seed: 1 is neither enabled nor built in, 6 is both.
    a.enabled = seed % 2 == 0;
    a.isBuiltIn = seed % 3 == 0;
    a.createdAt = seededDate(seed);
    a.systemPrompt = u"你是编辑。\n保留 {{tagetLanguage}}。"_s;
    a.prompt = u"请整理：\n\n{{inputText}}"_s;
    a.provider = u"兼容 API"_s;
    a.model = u"model-%1"_s.arg(seed);
    a.reasoning = u"高"_s;
    // Seed 1 gives 1.250000001, which comes back changed if a coder rounds to a few digits.
    a.temperature = 1.25 + seed * 1e-9;
    a.webSearch = true;
    a.copyOutput = seed % 2 == 1;
    a.insertOutput = true;
    a.openChat = false;
    a.saveFirstInput = true;
    a.saveFirstOutput = seed % 2 == 0;
    a.collectionTable = u"收藏 %1"_s.arg(seed);
    return a;
}

MessageAttachment attachment(int seed, qsizetype bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    // The buffer starts uninitialized, so every byte must be written. Seed 1 gives 1, 32, 63 and
    // so on, and all 256 values occur before the pattern repeats.
    for (qsizetype i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return {.id = seededId(seed, 2), .data = data, .name = u"图 %1.png"_s.arg(seed), .mimeType = u"image/png"_s};
}

ConversationMessage message(int seed, MessageRole role, int attachments)
{
    ConversationMessage m{.id = seededId(seed, 3),
                          .role = role,
                          .text = u"第 %1 条消息：读者如何发现下一本书？\n第二行 🧑‍💻"_s.arg(seed),
                          .attachments = {},
                          .source = u"Notion"_s,
                          .quote = u"“我来是想碰到一本没打算买的书。”"_s,
                          .bookmarked = seed % 2 == 0,
                          .interrupted = role == MessageRole::assistant,
                          .createdAt = seededDate(seed)};
    // Message seed 3 uses attachment seeds 300, 301 and so on, which stay apart from those of seed
    // 4 up to 100 attachments.
    for (int i = 0; i < attachments; ++i)
        m.attachments.append(attachment(seed * 100 + i));
    return m;
}

Conversation conversation(int seed, int messages, int attachmentsPerMessage)
{
    const ActionDefinition snapshot = action(seed);
    Conversation c(snapshot, GenerationOptions(snapshot));
    c.id = seededId(seed, 4);
    c.title = u"会话 %1"_s.arg(seed);
    c.previewSummary = u"固定摘要"_s;
    c.updatedAt = seededDate(seed + 7);
    c.saved = true;
    for (int i = 0; i < messages; ++i) {
        const MessageRole role = i % 2 == 0 ? MessageRole::user : MessageRole::assistant;
        // Conversation 1 holds message seeds 1000, 1001 and so on. With attachments the seed is
        // multiplied by 100000 in all, so it must stay small enough for an int.
        c.messages.append(message(seed * 1000 + i, role, attachmentsPerMessage));
    }
    c.draft = {.text = u"草稿"_s, .attachments = {}, .source = u"网页"_s, .quote = u"引文"_s};
    for (int i = 0; i < attachmentsPerMessage; ++i)
        c.draft.attachments.append(attachment(seed * 7 + 1 + i));
    return c;
}

FavoriteMessage favorite(int seed, int attachments)
{
    // Kinds 5 and 6 are used by no other builder, so a favorite does not point at a record made by
    // conversation() or message().
    FavoriteMessage f{.conversationID = seededId(seed, 5),
                      .messageID = seededId(seed, 6),
                      .table = u"默认收藏"_s,
                      .text = u"引用：\n原话\n\n正文"_s,
                      .attachments = {},
                      .createdAt = seededDate(seed + 3)};
    for (int i = 0; i < attachments; ++i)
        f.attachments.append(attachment(seed * 10 + i));
    return f;
}

} // namespace RecordFixtures
