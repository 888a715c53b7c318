/*
 * Builds the network request for one streamed answer from a conversation and a set of environment
 * values. The constructor does the work in numbered steps: the provider fixes the wire format,
 * endpoint and key, then options are checked, the action's templates are expanded, and the
 * messages are put into the shape that format needs. Input it refuses raises VeltoError with a
 * message for the user, and this happens before the body and the request are assigned. The
 * conversation is only read; trimming is done on a copy of its messages.
 */
#include "generation/ModelRequest.h"

#include "model/VeltoError.h"
#include "model/Conversation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

using namespace Qt::StringLiterals;

const QString ModelRequest::openAIEndpoint = u"https://api.openai.com/v1/responses"_s;

namespace {

const QString openAIKeyMessage = u"请设置 VELTO_OPENAI_API_KEY，或选择已配置的模型提供商。"_s;
const QString compatibleKeyMessage = u"请先配置该提供商的 API 密钥。"_s;
const QString continuationText = u"请从上一条回答的中断处继续，不要重复之前的内容。"_s;
// Must stay in step with the pattern in expand(): step 6 uses it to see whether a template already
// places the input.
const QString inputPlaceholder = u"{{inputText}}"_s;

bool isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    return h == "localhost"_L1 || h == "127.0.0.1"_L1 || h == "::1"_L1 || h == "[::1]"_L1;
}

// A control character (CR, LF, NUL, ...) would end or split the Authorization header.
bool hasControlCharacter(const QString &key)
{
    for (const QChar c : key)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Keeps an unset variable (nullopt) apart from one set to an empty string; defaults and fallback
// names apply only to the unset one.
std::optional<QString> value(const VeltoEnvironment &environment, const QString &name)
{
    const auto it = environment.constFind(name);
    return it == environment.constEnd() ? std::nullopt : std::optional<QString>(it.value());
}

// The authority as written, between "//" and the path, query or fragment.
QString writtenAuthority(const QString &text)
{
    const qsizetype start = text.indexOf("//"_L1);
    if (start < 0)
        return {};
    qsizetype end = start + 2;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    return text.mid(start + 2, end - start - 2);
}

// The chat-completions endpoint for a base address, or an invalid URL when the base is refused.
QUrl chatEndpoint(const QString &base)
{
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    if (!url.userName().isEmpty() || !url.password().isEmpty() || writtenAuthority(base).contains(u'@'))
        return {};
    if (url.hasQuery() || url.hasFragment())
        return {};
    const QString scheme = url.scheme().toLower();
    // Plain HTTP is accepted for loopback hosts only; any other host needs HTTPS.
    if (scheme != "https"_L1 && !(scheme == "http"_L1 && isLoopbackHost(url.host())))
        return {};
    // The path is taken with its percent escapes and put back in tolerant mode, so "%2F" neither
    // turns into a slash nor is escaped twice.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.endsWith("/chat/completions"_L1))
        return url;
    // Both "/v1" and "/v1/" become "/v1/chat/completions", and an empty path becomes
    // "/chat/completions".
    while (path.endsWith(u'/'))
        path.chop(1);
    QUrl endpoint = url;
    endpoint.setPath(path + "/chat/completions"_L1, QUrl::TolerantMode);
    return endpoint;
}

// Null means that no effort is sent, which covers every value but the three below. The pointers
// refer to statics and stay valid after the call.
const QString *effortFor(const QString &reasoning)
{
    static const QString low = u"low"_s, medium = u"medium"_s, high = u"high"_s;
    if (reasoning == u"低"_s)
        return &low;
    if (reasoning == u"中"_s)
        return &medium;
    if (reasoning == u"高"_s)
        return &high;
    return nullptr;
}

// "o3-mini" matches but "omni" does not, since a digit must follow the "o". The length test keeps
// the second index in range. Only the Responses body asks this; the chat body carries the
// temperature for every model.
bool omitsTemperature(const QString &model)
{
    return model.startsWith("gpt-5"_L1)
           || (model.size() >= 2 && model[0] == u'o' && model[1] >= u'0' && model[1] <= u'9');
}

// Returns the type in lower case for use in the data address. An attachment without bytes is
// refused with the same message as an unsupported type.
QString imageType(const MessageAttachment &attachment)
{
    const QString type = attachment.mimeType.toLower();
    const bool allowed = type == "image/png"_L1 || type == "image/jpeg"_L1 || type == "image/webp"_L1
                         || type == "image/gif"_L1;
    if (!allowed || attachment.data.isEmpty())
        throw VeltoError(u"模型支持 PNG、JPEG、WebP 和 GIF 图片，请转换附件后重试。"_s);
    return type;
}

} // namespace

ModelRequest::ModelRequest(QNetworkRequest urlRequest_, QByteArray body_, WireFormat format_)
    : urlRequest(std::move(urlRequest_)), body(std::move(body_)), format(format_)
{
}

QString ModelRequest::defaultTargetLanguage(const QStringList &preferredLanguages)
{
    const QString id = preferredLanguages.isEmpty() ? u"zh-Hans"_s : preferredLanguages.first();
    const QLocale locale(id);
    // An identifier that QLocale does not know yields the C locale, which has no useful language
    // name, so the Chinese fallback applies. "de-DE" gives "Deutsch".
    const QString name = locale.language() == QLocale::C ? QString() : locale.nativeLanguageName();
    return name.isEmpty() ? u"中文"_s : name;
}

// Makes one pass over the template and does not scan inserted text again, so an input that itself
// contains "{{targetLanguage}}" is kept literally.
QString ModelRequest::expand(const QString &templateText, const QString &input, const QString &language)
{
    static const QRegularExpression placeholder(u"\\{\\{(inputText|targetLanguage|tagetLanguage)\\}\\}"_s);
    QString result;
    qsizetype copied = 0;
    for (auto it = placeholder.globalMatch(templateText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(templateText).mid(copied, match.capturedStart() - copied);
        // Both spellings of the language placeholder end in the second branch.
        result += match.capturedView(1) == "inputText"_L1 ? input : language;
        copied = match.capturedEnd();
    }
    // A match ends beyond position 0, so 0 here means that nothing was found.
    if (copied == 0)
        return templateText;
    result += QStringView(templateText).mid(copied);
    return result;
}

ModelRequest::ModelRequest(const Conversation &conversation, const VeltoEnvironment &environment)
{
    const GenerationOptions &options = conversation.options;

    // 1. Provider, endpoint and key.
    QUrl endpoint;
    std::optional<QString> key;
    if (options.provider == "OpenAI"_L1) {
        format = WireFormat::responses;
        endpoint = QUrl(openAIEndpoint);
        key = value(environment, u"VELTO_OPENAI_API_KEY"_s);
        // The second name is tried only when the first is unset; a blank first value leads to the
        // error below.
        if (!key)
            key = value(environment, u"OPENAI_API_KEY"_s);
        if (!key || key->trimmed().isEmpty() || hasControlCharacter(*key))
            throw VeltoError(openAIKeyMessage);
    } else if (options.provider == u"兼容 API"_s || options.provider == u"本地兼容服务"_s) {
        format = WireFormat::chatCompletions;
        const bool local = options.provider == u"本地兼容服务"_s;
        const QString baseName = local ? u"VELTO_LOCAL_BASE_URL"_s : u"VELTO_COMPATIBLE_BASE_URL"_s;
        const QString keyName = local ? u"VELTO_LOCAL_API_KEY"_s : u"VELTO_COMPATIBLE_API_KEY"_s;
        // Only the local provider has a default address. For the other one an unset variable gives
        // an empty base, which chatEndpoint() refuses, and the message names the variable to set.
        const QString base = value(environment, baseName).value_or(local ? u"http://127.0.0.1:11434/v1"_s : QString());
        endpoint = chatEndpoint(base);
        if (!endpoint.isValid())
            throw VeltoError(u"请在 "_s + baseName + u" 设置兼容服务的 HTTPS 地址，本机服务也可使用 HTTP。"_s);
        key = value(environment, keyName);
        // A loopback service may go without a key, any other host may not; a key that is present
        // must be free of control characters in both cases.
        if ((!isLoopbackHost(endpoint.host()) && (!key || key->isEmpty())) || (key && hasControlCharacter(*key)))
            throw VeltoError(compatibleKeyMessage);
        if (options.webSearch)
            throw VeltoError(u"此兼容接口未提供联网搜索，请关闭联网搜索或切换到 OpenAI。"_s);
    } else {
        throw VeltoError(u"未知的模型提供商，请在模型设置中重新选择。"_s);
    }
    const bool chat = format == WireFormat::chatCompletions;

    // 2. Model.
    const QString model = options.model.trimmed();
    if (model.isEmpty())
        throw VeltoError(u"请先选择模型。"_s);

    // 3. Temperature.
    const double temperature = options.temperature;
    // NaN compares false with both bounds, so it needs the isfinite() test. Exactly 0 and 2 are
    // allowed.
    if (!std::isfinite(temperature) || temperature < 0 || temperature > 2)
        throw VeltoError(u"温度必须在 0 到 2 之间。"_s);

    // 4. Target language.
    const QString language =
        value(environment, u"VELTO_TARGET_LANGUAGE"_s).value_or(defaultTargetLanguage(QLocale::system().uiLanguages()));

    // 5. Messages kept, the input text and the system text.
    QList<ConversationMessage> messages = conversation.messages;
    // An empty answer at the end has nothing to send. Dropping it also lets the continuation check
    // after the loop see the message before it.
    if (!messages.isEmpty() && messages.last().role == MessageRole::assistant && messages.last().text.isEmpty())
        messages.removeLast();
    qsizetype firstUser = -1;
    for (qsizetype i = 0; i < messages.size() && firstUser < 0; ++i)
        if (messages[i].role == MessageRole::user)
            firstUser = i;
    // Past this point the list holds at least one message, which the later calls to last() rely
    // on.
    if (firstUser < 0)
        throw VeltoError(u"请先输入消息。"_s);
    // The placeholders take the first user message, however long the conversation has become, so
    // later turns expand to the same instructions.
    const QString input = messages[firstUser].textWithQuote();
    const ActionDefinition &action = conversation.actionSnapshot;
    const QString systemText = expand(action.systemPrompt, input, language);

    // 6. The message list.
    QJsonArray list;
    // Chat completions carry the system text as the first message; the Responses format gets it as
    // "instructions" in step 7.
    if (chat && !systemText.isEmpty())
        list.append(QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, systemText}});
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ConversationMessage &message = messages[i];
        if (message.role == MessageRole::assistant) {
            if (!message.text.isEmpty())
                list.append(QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, message.text}});
            continue;
        }
        QString text = message.textWithQuote();
        // The action's prompt shapes the first user message only. With the input "abc", "Sum up
        // {{inputText}}" sends "Sum up abc", while "Sum up" without a placeholder sends "Sum up",
        // a blank line and "abc". If only the system prompt holds the placeholder, the input is
        // already there and the prompt is sent alone.
        if (i == firstUser && !action.prompt.isEmpty()) {
            const QString prompt = expand(action.prompt, input, language);
            if (action.prompt.contains(inputPlaceholder) || action.systemPrompt.contains(inputPlaceholder))
                text = prompt;
            else if (prompt.isEmpty())
                text = message.textWithQuote();
            else if (!message.textWithQuote().isEmpty())
                text = prompt + u"\n\n"_s + message.textWithQuote();
            else
                text = prompt;
        }
        QJsonArray content;
        if (!text.isEmpty())
            content.append(QJsonObject{{u"type"_s, chat ? u"text"_s : u"input_text"_s}, {u"text"_s, text}});
        for (const MessageAttachment &attachment : message.attachments) {
            const QString address = u"data:"_s + imageType(attachment) + u";base64,"_s
                                    + QLatin1StringView(attachment.data.toBase64());
            // The chat format wraps the address in an object with "url"; the Responses format
            // takes it as a plain string.
            if (chat)
                content.append(QJsonObject{{u"type"_s, u"image_url"_s},
                                           {u"image_url"_s, QJsonObject{{u"url"_s, address}}}});
            else
                content.append(QJsonObject{{u"type"_s, u"input_image"_s}, {u"image_url"_s, address}});
        }
        list.append(QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, content}});
    }
    // After an interrupted answer the model gets an extra user turn asking it to go on; this turn
    // exists only in the request.
    if (messages.last().role == MessageRole::assistant && messages.last().interrupted)
        list.append(QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, continuationText}});

    // 7. The body.
    const QString *effort = effortFor(options.reasoning);
    QJsonObject object{{u"model"_s, model}, {u"stream"_s, true}};
    if (chat) {
        object.insert(u"messages"_s, list);
        object.insert(u"temperature"_s, temperature);
        if (effort)
            object.insert(u"reasoning_effort"_s, *effort);
    } else {
        object.insert(u"input"_s, list);
        object.insert(u"store"_s, false);
        if (!systemText.isEmpty())
            object.insert(u"instructions"_s, systemText);
        if (options.webSearch)
            object.insert(u"tools"_s, QJsonArray{QJsonObject{{u"type"_s, u"web_search"_s}}});
        // This refusal applies to the Responses format only; the chat body passes the effort on
        // for whatever model is named.
        if (effort) {
            if (model.startsWith("gpt-4.1"_L1) || model.startsWith("gpt-4o"_L1))
                throw VeltoError(u"该模型不支持设置推理强度，请选择「默认」或切换模型。"_s);
            object.insert(u"reasoning"_s, QJsonObject{{u"effort"_s, *effort}});
        }
        if (!omitsTemperature(model))
            object.insert(u"temperature"_s, temperature);
    }
    body = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // 8. The request.
    urlRequest = QNetworkRequest(endpoint);
    // The timeout runs while no bytes arrive, so a long answer that keeps streaming is not cut off
    // by it.
    urlRequest.setTransferTimeout(timeoutMs);
    urlRequest.setRawHeader("Content-Type", "application/json");
    urlRequest.setRawHeader("Accept", "text/event-stream");
    // A loopback service without a key gets no Authorization header at all, rather than an empty
    // one.
    if (key && !key->isEmpty())
        urlRequest.setRawHeader("Authorization", "Bearer " + key->toUtf8());
}
