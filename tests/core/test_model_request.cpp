/*
 * Builds ModelRequest objects from a conversation and a map of environment variables, then
 * compares the URL, headers and JSON body, or the refusal message, with expected values. Small
 * helpers make messages and a conversation with fixed options; refusal turns a thrown VeltoError
 * into its text, and bodyOf parses the body back into JSON so that key order does not matter.
 * Data-driven tests pair a _data method, which fills the rows, with a method of the same name,
 * which reads them by column name. Nothing is sent: the tests only inspect the finished request
 * object.
 */
#include "generation/ModelRequest.h"
#include "model/VeltoError.h"
#include "model/Conversation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using Format = ModelRequest::WireFormat;

// QTest stores table cells by meta type, so the types used as columns must be declared before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(ModelRequest::WireFormat)
Q_DECLARE_METATYPE(VeltoEnvironment)
Q_DECLARE_METATYPE(QList<ConversationMessage>)

namespace {

// The provider is matched by its exact display text, so these strings must agree with the
// production code character for character.
const QString openAI = u"OpenAI"_s;
const QString compatible = u"兼容 API"_s;
const QString local = u"本地兼容服务"_s;
const QString continuation = u"请从上一条回答的中断处继续，不要重复之前的内容。"_s;

// An absent quote and an empty one are different arguments here, though a row below shows that an
// empty quote adds nothing to the text sent.
ConversationMessage user(const QString &text, std::optional<QString> quote = {},
                         QList<MessageAttachment> attachments = {})
{
    ConversationMessage m;
    m.id = QUuid::createUuid();
    m.role = MessageRole::user;
    m.text = text;
    m.quote = std::move(quote);
    m.attachments = std::move(attachments);
    // Marker text: messageLists checks that it never appears in the request body.
    m.source = u"来源"_s;
    return m;
}

// The interrupted flag matters only when this answer ends the list and has text; the request then
// gains a message asking to continue.
ConversationMessage assistant(const QString &text, bool interrupted = false)
{
    ConversationMessage m;
    m.id = QUuid::createUuid();
    m.role = MessageRole::assistant;
    m.text = text;
    m.interrupted = interrupted;
    return m;
}

MessageAttachment image(const QString &mimeType, const QByteArray &data)
{
    // The file name is a marker too. Only the type and the bytes of an attachment may reach the
    // body.
    return MessageAttachment{QUuid::createUuid(), data, u"secret-name.png"_s, mimeType};
}

Conversation makeConversation(const QString &provider, QList<ConversationMessage> messages = {user(u"你好"_s)})
{
    ActionDefinition action;
    // With both templates empty a message is sent as written. Tests that need templates set them
    // on actionSnapshot afterwards.
    action.systemPrompt.clear();
    action.prompt.clear();
    GenerationOptions options;
    options.provider = provider;
    options.model = u"m-1"_s;
    // This choice sends no effort setting, so the temperature below stays in the body for models
    // that take one.
    options.reasoning = u"默认"_s;
    options.temperature = 0.5;
    options.webSearch = false;
    Conversation conversation(action, options);
    // Another marker, which messageLists searches for in the body.
    conversation.title = u"不应发送的标题"_s;
    conversation.messages = std::move(messages);
    return conversation;
}

// The target language is pinned so that expanded templates do not depend on the locale of the
// machine running the tests.
const VeltoEnvironment openAIEnv{{u"VELTO_OPENAI_API_KEY"_s, u"sk-test"_s}, {u"VELTO_TARGET_LANGUAGE"_s, u"英文"_s}};
// Neither key nor address is set: the local provider then uses its default loopback address and
// sends no Authorization header.
const VeltoEnvironment localEnv{{u"VELTO_TARGET_LANGUAGE"_s, u"英文"_s}};

// Stops the whole run on a malformed body, since QVERIFY leaves the function with a plain return
// and cannot be used where a value is returned.
QJsonObject bodyOf(const ModelRequest &request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("body is not a JSON object");
    return document.object();
}

// Takes an array or an object. Without the null check a mistyped literal would silently become an
// empty object and the failure would point at the request instead of the table.
QJsonValue json(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    if (document.isNull())
        qFatal("bad expected JSON: %s", text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Returns an empty string when the request could be built, so one comparison covers both accepted
// and refused rows. Exceptions of other types pass through and fail the test.
QString refusal(const Conversation &conversation, const VeltoEnvironment &environment)
{
    try {
        ModelRequest request(conversation, environment);
    } catch (const VeltoError &e) {
        return e.message;
    }
    return {};
}

} // namespace

class TestModelRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endpointsAndKeys_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<VeltoEnvironment>("env");
        QTest::addColumn<QString>("url");           // empty: refused
        QTest::addColumn<QByteArray>("authorization"); // null: no header
        QTest::addColumn<QString>("error");

        const QString openAIKey = u"请设置 VELTO_OPENAI_API_KEY，或选择已配置的模型提供商。"_s;
        const QString needKey = u"请先配置该提供商的 API 密钥。"_s;
        // The message names the variable to set, so a row also proves which provider's address was
        // examined.
        const auto address = [](const char *name) -> QString {
            return u"请在 "_s + QLatin1StringView(name) + u" 设置兼容服务的 HTTPS 地址，本机服务也可使用 HTTP。"_s;
        };
        const QString compatibleAddress = address("VELTO_COMPATIBLE_BASE_URL");
        const QString localAddress = address("VELTO_LOCAL_BASE_URL");
        const QString openAIUrl = ModelRequest::openAIEndpoint;
        using E = VeltoEnvironment;
        // An optional key keeps a variable that is not set apart from one that is set to an empty
        // string.
        const auto compat = [](const QString &base, std::optional<QString> key = {}) {
            E env{{u"VELTO_COMPATIBLE_BASE_URL"_s, base}};
            if (key)
                env.insert(u"VELTO_COMPATIBLE_API_KEY"_s, *key);
            return env;
        };

        // With both keys set the provider's own one wins: "k1" is sent and "k2" is ignored.
        QTest::newRow("openai own key") << openAI << E{{u"VELTO_OPENAI_API_KEY"_s, u"k1"_s}, {u"OPENAI_API_KEY"_s, u"k2"_s}}
                                        << openAIUrl << "Bearer k1"_ba << QString();
        QTest::newRow("openai shared key") << openAI << E{{u"OPENAI_API_KEY"_s, u"k2"_s}} << openAIUrl << "Bearer k2"_ba << QString();
        // The shared key is used only when the own variable is absent. Set but blank or empty, it
        // causes a refusal instead of a fallback.
        QTest::newRow("openai blank own key, no fallback")
            << openAI << E{{u"VELTO_OPENAI_API_KEY"_s, u"  "_s}, {u"OPENAI_API_KEY"_s, u"k2"_s}} << QString() << QByteArray() << openAIKey;
        QTest::newRow("openai empty own key, no fallback")
            << openAI << E{{u"VELTO_OPENAI_API_KEY"_s, QString()}, {u"OPENAI_API_KEY"_s, u"k2"_s}} << QString() << QByteArray() << openAIKey;
        QTest::newRow("openai no key") << openAI << E{} << QString() << QByteArray() << openAIKey;
        QTest::newRow("openai key other variables ignored")
            << openAI << E{{u"VELTO_COMPATIBLE_API_KEY"_s, u"k"_s}} << QString() << QByteArray() << openAIKey;
        // Blankness is tested on the whole key, but the key is sent untrimmed: its leading space
        // follows the one after "Bearer", which makes two.
        QTest::newRow("openai key untrimmed") << openAI << E{{u"VELTO_OPENAI_API_KEY"_s, u" sk 1 "_s}} << openAIUrl << "Bearer  sk 1 "_ba << QString();
        // Control characters anywhere in the key refuse it. A line break inside a header value
        // would end that header and start another.
        QTest::newRow("openai key with line feed") << openAI << E{{u"VELTO_OPENAI_API_KEY"_s, u"sk\n"_s}} << QString() << QByteArray() << openAIKey;
        QTest::newRow("openai key with header injection")
            << openAI << E{{u"VELTO_OPENAI_API_KEY"_s, u"sk\r\nX-Injected: 1"_s}} << QString() << QByteArray() << openAIKey;
        // The literal operator keeps the full length, so the string really holds four characters
        // with a NUL in the middle.
        QTest::newRow("openai key with NUL") << openAI << E{{u"VELTO_OPENAI_API_KEY"_s, u"sk\0x"_s}} << QString() << QByteArray() << openAIKey;
        QTest::newRow("openai key with tab") << openAI << E{{u"VELTO_OPENAI_API_KEY"_s, u"sk\tx"_s}} << QString() << QByteArray() << openAIKey;

        QTest::newRow("local default") << local << E{} << u"http://127.0.0.1:11434/v1/chat/completions"_s << QByteArray() << QString();
        QTest::newRow("local default with key") << local << E{{u"VELTO_LOCAL_API_KEY"_s, u"lk"_s}}
                                                << u"http://127.0.0.1:11434/v1/chat/completions"_s << "Bearer lk"_ba << QString();
        // For a loopback address an empty key counts as no key, so the header is left out, not
        // sent with an empty token.
        QTest::newRow("local empty key sends no header") << local << E{{u"VELTO_LOCAL_API_KEY"_s, QString()}}
                                                         << u"http://127.0.0.1:11434/v1/chat/completions"_s << QByteArray() << QString();
        // The default address applies only when the variable is absent; an empty value is refused.
        QTest::newRow("local empty base") << local << E{{u"VELTO_LOCAL_BASE_URL"_s, QString()}} << QString() << QByteArray() << localAddress;
        QTest::newRow("local reads only its own base")
            << local << E{{u"VELTO_COMPATIBLE_BASE_URL"_s, u"https://x.example"_s}}
            << u"http://127.0.0.1:11434/v1/chat/completions"_s << QByteArray() << QString();
        // Whether a key is required depends on the host, not on the provider: a local provider
        // pointed at a remote host needs one.
        QTest::newRow("local remote base needs key")
            << local << E{{u"VELTO_LOCAL_BASE_URL"_s, u"https://gpu.example/v1"_s}} << QString() << QByteArray() << needKey;
        // The key is optional on loopback, but one that is present must still be usable in a
        // header.
        QTest::newRow("local loopback key with CR")
            << local << E{{u"VELTO_LOCAL_API_KEY"_s, u"lk\r"_s}} << QString() << QByteArray() << needKey;

        QTest::newRow("compatible absent") << compatible << E{} << QString() << QByteArray() << compatibleAddress;
        QTest::newRow("compatible empty") << compatible << compat(QString(), u"k"_s) << QString() << QByteArray() << compatibleAddress;
        QTest::newRow("compatible https with key")
            << compatible << compat(u"https://api.example.com/v1"_s, u"ck"_s) << u"https://api.example.com/v1/chat/completions"_s
            << "Bearer ck"_ba << QString();
        // Unlike the blank OpenAI key above, three spaces count as a key here, so four spaces
        // follow "Bearer".
        QTest::newRow("compatible key of spaces") << compatible << compat(u"https://h.example"_s, u"   "_s)
                                                  << u"https://h.example/chat/completions"_s << "Bearer    "_ba << QString();
        QTest::newRow("compatible remote without key") << compatible << compat(u"https://h.example/v1"_s) << QString() << QByteArray() << needKey;
        QTest::newRow("compatible remote empty key") << compatible << compat(u"https://h.example/v1"_s, QString()) << QString() << QByteArray() << needKey;
        // Scheme and host are compared without regard to case and come out in lower case. Being
        // loopback, the address may use plain HTTP and needs no key.
        QTest::newRow("upper-case loopback")
            << compatible << compat(u"HTTP://LOCALHOST:8080/v1"_s) << u"http://localhost:8080/v1/chat/completions"_s << QByteArray() << QString();
        QTest::newRow("IPv6 loopback") << compatible << compat(u"http://[::1]:1/v1"_s) << u"http://[::1]:1/v1/chat/completions"_s << QByteArray() << QString();
        QTest::newRow("IPv4 loopback https") << compatible << compat(u"https://127.0.0.1/x/"_s)
                                             << u"https://127.0.0.1/x/chat/completions"_s << QByteArray() << QString();
        // A base that already names the endpoint is used as it is, so the suffix is not added
        // twice.
        QTest::newRow("path ends in chat/completions")
            << compatible << compat(u"https://h.example/x/chat/completions"_s, u"k"_s) << u"https://h.example/x/chat/completions"_s
            << "Bearer k"_ba << QString();
        // All trailing slashes go before the suffix is added, which avoids an empty path segment.
        QTest::newRow("trailing slashes") << compatible << compat(u"https://h.example/v1//"_s, u"k"_s)
                                          << u"https://h.example/v1/chat/completions"_s << "Bearer k"_ba << QString();
        // The escape must survive as %20, neither decoded to a space nor encoded again to %2520.
        QTest::newRow("percent-encoding kept") << compatible << compat(u"https://h.example/a%20b"_s, u"k"_s)
                                               << u"https://h.example/a%20b/chat/completions"_s << "Bearer k"_ba << QString();
        QTest::newRow("port kept") << compatible << compat(u"https://h.example:8443"_s, u"k"_s)
                                   << u"https://h.example:8443/chat/completions"_s << "Bearer k"_ba << QString();
        // Reasons for refusal: plain HTTP to a host that is not loopback, user information, a
        // query or a fragment (even an empty one), a missing host or scheme, another scheme, or
        // invalid text. A host that merely begins with "localhost" is not loopback.
        const char *refused[] = {"http://192.168.1.2/v1", "http://example.com/v1", "https://u@h.example", "https://u:p@h.example",
                                 "https://@h.example/v1", "https://:p@h.example", "https://h.example/?", "https://h.example/v1?x=1",
                                 "https://h.example/#f", "https://h.example#", "https:///v1", "ftp://h.example", "h.example/v1",
                                 "https://h example/v1", "//h.example/v1", "http://localhost.evil.example/v1", "not a url"};
        // Each row carries a valid key, so the refusal can come only from the address.
        for (const char *base : refused)
            QTest::newRow(base) << compatible << compat(QString::fromLatin1(base), u"k"_s) << QString() << QByteArray() << compatibleAddress;

        QTest::newRow("provider compared exactly") << u"openai"_s << openAIEnv << QString() << QByteArray()
                                                   << u"未知的模型提供商，请在模型设置中重新选择。"_s;
        QTest::newRow("provider with space") << u"OpenAI "_s << openAIEnv << QString() << QByteArray()
                                             << u"未知的模型提供商，请在模型设置中重新选择。"_s;
    }

    void endpointsAndKeys()
    {
        QFETCH(QString, provider);
        QFETCH(VeltoEnvironment, env);
        QFETCH(QString, url);
        QFETCH(QByteArray, authorization);
        QFETCH(QString, error);
        const Conversation conversation = makeConversation(provider);
        // Refused rows end here; their url and authorization cells are not compared.
        if (!error.isEmpty()) {
            QCOMPARE(refusal(conversation, env), error);
            return;
        }
        const ModelRequest request(conversation, env);
        QCOMPARE(request.urlRequest.url().toString(QUrl::FullyEncoded), url);
        // rawHeader gives an empty array for a header that is missing as well as for an empty one,
        // so presence is checked separately.
        QCOMPARE(request.urlRequest.hasRawHeader("Authorization"), !authorization.isNull());
        QCOMPARE(request.urlRequest.rawHeader("Authorization"), authorization);
        QCOMPARE(request.format, provider == openAI ? Format::responses : Format::chatCompletions);
        QCOMPARE(request.urlRequest.rawHeader("Content-Type"), "application/json");
        QCOMPARE(request.urlRequest.rawHeader("Accept"), "text/event-stream");
        // The timeout is in milliseconds: two minutes.
        QCOMPARE(request.urlRequest.transferTimeout(), 120000);
        // Counting the headers catches an extra one: Content-Type and Accept make two, and
        // Authorization is the third.
        QCOMPARE(request.urlRequest.rawHeaderList().size(), authorization.isNull() ? 2 : 3);
    }

    // Several rows hold two or more faults at once, and the message shows which check came first.
    // They pin key, web search, model, temperature, messages in that order, and also provider
    // before model and image type before effort.
    void refusalOrder_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<VeltoEnvironment>("env");
        QTest::addColumn<QString>("model");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<bool>("webSearch");
        QTest::addColumn<QList<ConversationMessage>>("messages");
        QTest::addColumn<QString>("error");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const QList<ConversationMessage> one{user(u"q"_s)};
        const QString temperatureMessage = u"温度必须在 0 到 2 之间。"_s;
        const VeltoEnvironment remote{{u"VELTO_COMPATIBLE_BASE_URL"_s, u"https://h.example"_s}};
        // Both ends of the range are allowed; an empty error means the request must be built.
        QTest::newRow("temperature 0") << openAI << openAIEnv << u"m"_s << 0.0 << false << one << QString();
        QTest::newRow("temperature 2") << openAI << openAIEnv << u"m"_s << 2.0 << false << one << QString();
        QTest::newRow("temperature 2.0001") << openAI << openAIEnv << u"m"_s << 2.0001 << false << one << temperatureMessage;
        QTest::newRow("temperature negative") << local << localEnv << u"m"_s << -0.0001 << false << one << temperatureMessage;
        QTest::newRow("temperature inf") << local << localEnv << u"m"_s << inf << false << one << temperatureMessage;
        QTest::newRow("temperature -inf") << local << localEnv << u"m"_s << -inf << false << one << temperatureMessage;
        // Every ordered comparison with NaN is false, so a test written as "below 0 or above 2"
        // would let it through. JSON has no way to write it either.
        QTest::newRow("temperature nan") << openAI << openAIEnv << u"m"_s << nan << false << one << temperatureMessage;
        QTest::newRow("blank model") << openAI << openAIEnv << u" \t\n"_s << 0.5 << false << one << u"请先选择模型。"_s;
        QTest::newRow("model before temperature") << openAI << openAIEnv << QString() << nan << false << one << u"请先选择模型。"_s;
        QTest::newRow("provider before model") << u"x"_s << openAIEnv << QString() << nan << false << one
                                               << u"未知的模型提供商，请在模型设置中重新选择。"_s;
        // The remote address has no key and web search is on, which this provider does not offer;
        // the missing key is reported.
        QTest::newRow("key before web search") << compatible << remote << u"m"_s << 0.5 << true << one << u"请先配置该提供商的 API 密钥。"_s;
        QTest::newRow("web search on compatible") << local << localEnv << u"m"_s << 0.5 << true << one
                                                  << u"此兼容接口未提供联网搜索，请关闭联网搜索或切换到 OpenAI。"_s;
        QTest::newRow("web search before model") << local << localEnv << QString() << 0.5 << true << one
                                                 << u"此兼容接口未提供联网搜索，请关闭联网搜索或切换到 OpenAI。"_s;
        QTest::newRow("temperature before messages") << local << localEnv << u"m"_s << 3.0 << false << QList<ConversationMessage>{}
                                                     << temperatureMessage;
        QTest::newRow("no messages") << local << localEnv << u"m"_s << 1.0 << false << QList<ConversationMessage>{} << u"请先输入消息。"_s;
        // An answer without text adds nothing to the list, so this conversation counts as empty.
        QTest::newRow("only an empty answer") << openAI << openAIEnv << u"m"_s << 1.0 << false
                                              << QList<ConversationMessage>{assistant(QString())} << u"请先输入消息。"_s;
        // Text in an answer is not enough: at least one user message is required.
        QTest::newRow("only answers") << openAI << openAIEnv << u"m"_s << 1.0 << false
                                      << QList<ConversationMessage>{assistant(u"a"_s), assistant(QString())} << u"请先输入消息。"_s;
        // Both the BMP type and an effort setting on gpt-4o are grounds for refusal; the image is
        // reported.
        QTest::newRow("image before effort")
            << openAI << openAIEnv << u"gpt-4o"_s << 1.0 << false << QList<ConversationMessage>{user(u"q"_s, {}, {image(u"image/bmp"_s, "x")})}
            << u"模型支持 PNG、JPEG、WebP 和 GIF 图片，请转换附件后重试。"_s;
    }

    void refusalOrder()
    {
        QFETCH(QString, provider);
        QFETCH(VeltoEnvironment, env);
        QFETCH(QString, model);
        QFETCH(double, temperature);
        QFETCH(bool, webSearch);
        QFETCH(QList<ConversationMessage>, messages);
        QFETCH(QString, error);
        Conversation conversation = makeConversation(provider, messages);
        conversation.options.model = model;
        conversation.options.temperature = temperature;
        conversation.options.webSearch = webSearch;
        // High effort is set for every row so that the effort check has something to refuse in the
        // image row. The accepted rows show that the model "m" takes it.
        conversation.options.reasoning = u"高"_s;
        QCOMPARE(refusal(conversation, env), error);
    }

    // Compares the message list for both wire formats. The system prompt goes to a separate
    // "instructions" key in the responses format and to a leading system message in the chat
    // format.
    void messageLists_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("systemPrompt");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QList<ConversationMessage>>("messages");
        QTest::addColumn<QJsonValue>("list");
        QTest::addColumn<QJsonValue>("instructions"); // undefined: key absent

        // Both samples are six bytes long, which encode to eight base64 characters without
        // padding, such as "iVBORw0K".
        const QByteArray png = "\x89PNG\r\n";
        const QByteArray gif = "GIF89a";
        // Holds an empty answer in the middle and one at the end; neither may appear in the list.
        // The mixed-case GIF type must come out in lower case.
        const QList<ConversationMessage> mixed{
            user(u"看图"_s, u"原文"_s, {image(u"image/png"_s, png), image(u"image/GIF"_s, gif)}),
            assistant(u"第一答"_s), assistant(QString()), user(u"再问"_s), assistant(QString())};
        QTest::newRow("responses: skipped and dropped answers")
            << Format::responses << QString() << QString() << mixed
            << json(R"([{"role":"user","content":[{"type":"input_text","text":"引用：\n原文\n\n看图"},
                        {"type":"input_image","image_url":"data:image/png;base64,iVBORw0K"},
                        {"type":"input_image","image_url":"data:image/gif;base64,R0lGODlh"}]},
                       {"role":"assistant","content":"第一答"},
                       {"role":"user","content":[{"type":"input_text","text":"再问"}]}])")
            << QJsonValue(QJsonValue::Undefined);
        // Same conversation as above: the part types have other names, and the image address sits
        // one level deeper in a "url" key.
        QTest::newRow("chat: skipped and dropped answers")
            << Format::chatCompletions << QString() << QString() << mixed
            << json(R"([{"role":"user","content":[{"type":"text","text":"引用：\n原文\n\n看图"},
                        {"type":"image_url","image_url":{"url":"data:image/png;base64,iVBORw0K"}},
                        {"type":"image_url","image_url":{"url":"data:image/gif;base64,R0lGODlh"}}]},
                       {"role":"assistant","content":"第一答"},
                       {"role":"user","content":[{"type":"text","text":"再问"}]}])")
            << QJsonValue(QJsonValue::Undefined);
        // The added request to continue has a plain string as content, while messages typed by the
        // user are sent as a list of parts.
        QTest::newRow("continuation after an interrupted answer")
            << Format::responses << QString() << QString()
            << QList<ConversationMessage>{user(u"问"_s), assistant(u"部分"_s, true)}
            << json(R"([{"role":"user","content":[{"type":"input_text","text":"问"}]},
                       {"role":"assistant","content":"部分"},
                       {"role":"user","content":"请从上一条回答的中断处继续，不要重复之前的内容。"}])")
            << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("completed answer gets no continuation")
            << Format::chatCompletions << QString() << QString()
            << QList<ConversationMessage>{user(u"问"_s), assistant(u"全部"_s)}
            << json(R"([{"role":"user","content":[{"type":"text","text":"问"}]},{"role":"assistant","content":"全部"}])")
            << QJsonValue(QJsonValue::Undefined);
        // No continuation is added: the first interrupted answer is followed by a new question,
        // and the last one has no text and is dropped.
        QTest::newRow("new run after an interrupted answer")
            << Format::chatCompletions << QString() << QString()
            << QList<ConversationMessage>{user(u"问"_s), assistant(u"部分"_s, true), user(u"再问"_s), assistant(QString(), true)}
            << json(R"([{"role":"user","content":[{"type":"text","text":"问"}]},{"role":"assistant","content":"部分"},
                       {"role":"user","content":[{"type":"text","text":"再问"}]}])")
            << QJsonValue(QJsonValue::Undefined);
        // Both spellings of the language placeholder are replaced. A prompt without an input
        // placeholder is put before the message, with a blank line between them.
        QTest::newRow("prompt without input placeholder")
            << Format::chatCompletions << u"你是{{tagetLanguage}}助手"_s << u"请翻译成{{targetLanguage}}："_s
            << QList<ConversationMessage>{user(u"hello"_s)}
            << json(R"([{"role":"system","content":"你是英文助手"},
                       {"role":"user","content":[{"type":"text","text":"请翻译成英文：\n\nhello"}]}])")
            << QJsonValue(QJsonValue::Undefined);
        // The input is the quote and the text together, so the quote heading lands where the
        // placeholder stood and nothing is appended after the prompt.
        QTest::newRow("prompt with input placeholder")
            << Format::responses << u"你是{{tagetLanguage}}助手"_s << u"翻译：{{inputText}}。"_s
            << QList<ConversationMessage>{user(u"hello"_s, u"q"_s)}
            << json(R"([{"role":"user","content":[{"type":"input_text","text":"翻译：引用：\nq\n\nhello。"}]}])")
            << QJsonValue(u"你是英文助手"_s);
        // Once the system prompt contains the input, the user message carries the prompt alone, so
        // the input is not sent twice.
        QTest::newRow("system prompt holds the input")
            << Format::chatCompletions << u"处理：{{inputText}}"_s << u"只需回答"_s
            << QList<ConversationMessage>{user(u"x"_s)}
            << json(R"([{"role":"system","content":"处理：x"},{"role":"user","content":[{"type":"text","text":"只需回答"}]}])")
            << QJsonValue(QJsonValue::Undefined);
        // A quote that is present but empty adds no heading.
        QTest::newRow("empty prompt sends the message")
            << Format::responses << QString() << QString() << QList<ConversationMessage>{user(u"原样"_s, u""_s)}
            << json(R"([{"role":"user","content":[{"type":"input_text","text":"原样"}]}])") << QJsonValue(QJsonValue::Undefined);
        // With no text to append, the prompt stands without a trailing blank line, and the text
        // part precedes the image.
        QTest::newRow("prompt and image-only message")
            << Format::chatCompletions << QString() << u"描述图片"_s
            << QList<ConversationMessage>{user(QString(), {}, {image(u"image/webp"_s, "RIFF")})}
            << json(R"([{"role":"user","content":[{"type":"text","text":"描述图片"},
                        {"type":"image_url","image_url":{"url":"data:image/webp;base64,UklGRg=="}}]}])")
            << QJsonValue(QJsonValue::Undefined);
        // No empty text part is made when both the prompt and the text are empty.
        QTest::newRow("image-only message without prompt")
            << Format::responses << QString() << QString() << QList<ConversationMessage>{user(QString(), {}, {image(u"image/jpeg"_s, "\xff\xd8")})}
            << json(R"([{"role":"user","content":[{"type":"input_image","image_url":"data:image/jpeg;base64,/9g="}]}])")
            << QJsonValue(QJsonValue::Undefined);
        // Unlike an empty answer, an empty user message stays in the list, with an empty array of
        // parts.
        QTest::newRow("empty user message keeps its item")
            << Format::chatCompletions << QString() << QString() << QList<ConversationMessage>{user(u"a"_s), assistant(u"b"_s), user(QString())}
            << json(R"([{"role":"user","content":[{"type":"text","text":"a"}]},{"role":"assistant","content":"b"},
                       {"role":"user","content":[]}])")
            << QJsonValue(QJsonValue::Undefined);
        // The templates apply to the first user message, not the first message: the greeting
        // before it stays as it is. The system prompt takes in "第一", so that message becomes the
        // prompt alone, and "第二" is sent as typed.
        QTest::newRow("only the first user message is templated")
            << Format::responses << u"主题：{{inputText}}"_s << u"总结"_s
            << QList<ConversationMessage>{assistant(u"欢迎"_s), user(u"第一"_s), assistant(u"答"_s), user(u"第二"_s)}
            << json(R"([{"role":"assistant","content":"欢迎"},{"role":"user","content":[{"type":"input_text","text":"总结"}]},
                       {"role":"assistant","content":"答"},{"role":"user","content":[{"type":"input_text","text":"第二"}]}])")
            << QJsonValue(u"主题：第一"_s);
        QTest::newRow("placeholders in the input stay literal")
            << Format::responses << QString() << u"{{inputText}} / {{tagetLanguage}} / {{ inputText }} / {{InputText}}"_s
            << QList<ConversationMessage>{user(u"{{tagetLanguage}}{{inputText}}"_s)}
            << json(R"([{"role":"user","content":[{"type":"input_text",
                        "text":"{{tagetLanguage}}{{inputText}} / 英文 / {{ inputText }} / {{InputText}}"}]}])")
            << QJsonValue(QJsonValue::Undefined);
    }

    void messageLists()
    {
        QFETCH(Format, format);
        QFETCH(QString, systemPrompt);
        QFETCH(QString, prompt);
        QFETCH(QList<ConversationMessage>, messages);
        QFETCH(QJsonValue, list);
        QFETCH(QJsonValue, instructions);
        // The provider decides the wire format, so the wanted format is reached by choosing a
        // provider and a matching environment.
        Conversation conversation = makeConversation(format == Format::responses ? openAI : local, messages);
        conversation.actionSnapshot.systemPrompt = systemPrompt;
        conversation.actionSnapshot.prompt = prompt;
        const ModelRequest request(conversation, format == Format::responses ? openAIEnv : localEnv);
        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value(format == Format::responses ? "input"_L1 : "messages"_L1), list);
        // value() returns Undefined for a missing key, so this also proves that "instructions" is
        // left out and not sent empty.
        QCOMPARE(body.value("instructions"_L1), instructions);
        // The raw bytes are searched, not just the list, so that a marker is found under any key
        // of the body.
        QVERIFY(!request.body.contains("secret-name"));
        QVERIFY(!request.body.contains(u"不应发送的标题"_s.toUtf8()));
        QVERIFY(!request.body.contains(u"来源"_s.toUtf8()));
    }

    void bodies_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("reasoning");
        QTest::addColumn<bool>("webSearch");
        QTest::addColumn<QJsonValue>("body"); // null: refused with the effort message

        // The model name is trimmed before it is sent, and web search appears as an entry in
        // "tools".
        QTest::newRow("responses full")
            << openAI << u"  gpt-4.1  "_s << u"默认"_s << true
            << json(R"({"model":"gpt-4.1","stream":true,"store":false,"temperature":0.5,"tools":[{"type":"web_search"}],
                        "input":[{"role":"user","content":[{"type":"input_text","text":"你好"}]}]})");
        // This model gets an effort but no temperature, although the conversation sets 0.5.
        QTest::newRow("responses effort")
            << openAI << u"o3"_s << u"中"_s << false
            << json(R"({"model":"o3","stream":true,"store":false,"reasoning":{"effort":"medium"},
                        "input":[{"role":"user","content":[{"type":"input_text","text":"你好"}]}]})");
        QTest::newRow("responses gpt-5 has no temperature")
            << openAI << u"gpt-5-mini"_s << u"低"_s << false
            << json(R"({"model":"gpt-5-mini","stream":true,"store":false,"reasoning":{"effort":"low"},
                        "input":[{"role":"user","content":[{"type":"input_text","text":"你好"}]}]})");
        // The model name is matched case-sensitively: "O3" is not treated like "o3" and keeps its
        // temperature.
        QTest::newRow("responses upper-case O keeps temperature")
            << openAI << u"O3"_s << u"默认"_s << false
            << json(R"({"model":"O3","stream":true,"store":false,"temperature":0.5,
                        "input":[{"role":"user","content":[{"type":"input_text","text":"你好"}]}]})");
        // A leading "o" counts only with a digit after it. The unknown reasoning text is ignored
        // and leads neither to an effort key nor to a refusal.
        QTest::newRow("responses o without digit keeps temperature")
            << openAI << u"omni"_s << u"未知"_s << false
            << json(R"({"model":"omni","stream":true,"store":false,"temperature":0.5,
                        "input":[{"role":"user","content":[{"type":"input_text","text":"你好"}]}]})");
        // In the responses format these models refuse an effort; the null body marks that.
        QTest::newRow("responses gpt-4.1 with effort") << openAI << u"gpt-4.1-mini"_s << u"高"_s << false << QJsonValue();
        QTest::newRow("responses gpt-4o with effort") << openAI << u"gpt-4o"_s << u"低"_s << false << QJsonValue();
        // The chat format has no such restriction: the same model takes an effort, and the
        // temperature is sent with it.
        QTest::newRow("chat effort and temperature")
            << local << u"gpt-4.1-mini"_s << u"高"_s << false
            << json(R"({"model":"gpt-4.1-mini","stream":true,"temperature":0.5,"reasoning_effort":"high",
                        "messages":[{"role":"user","content":[{"type":"text","text":"你好"}]}]})");
        QTest::newRow("chat o-model keeps temperature")
            << local << u"o4-mini"_s << u"默认"_s << false
            << json(R"({"model":"o4-mini","stream":true,"temperature":0.5,
                        "messages":[{"role":"user","content":[{"type":"text","text":"你好"}]}]})");
    }

    void bodies()
    {
        QFETCH(QString, provider);
        QFETCH(QString, model);
        QFETCH(QString, reasoning);
        QFETCH(bool, webSearch);
        QFETCH(QJsonValue, body);
        Conversation conversation = makeConversation(provider);
        conversation.options.model = model;
        conversation.options.reasoning = reasoning;
        conversation.options.webSearch = webSearch;
        const VeltoEnvironment &env = provider == openAI ? openAIEnv : localEnv;
        // json() never yields a null value, so null can stand for a refused row without being
        // confused with a body.
        if (body.isNull()) {
            QCOMPARE(refusal(conversation, env), u"该模型不支持设置推理强度，请选择「默认」或切换模型。"_s);
            return;
        }
        // The whole object is compared, so an unexpected extra key fails as surely as a missing
        // one.
        QCOMPARE(QJsonValue(bodyOf(ModelRequest(conversation, env))), body);
    }

    void imageTypes_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("address"); // empty: refused
        // The bytes 01 02 ff encode to "AQL/", which shows the standard base64 alphabet, not the
        // one for URLs that has "_" in place of "/".
        QTest::newRow("upper-case png") << u"IMAGE/PNG"_s << "\x01\x02\xff"_ba << u"data:image/png;base64,AQL/"_s;
        QTest::newRow("jpeg") << u"image/jpeg"_s << "abc"_ba << u"data:image/jpeg;base64,YWJj"_s;
        QTest::newRow("webp") << u"Image/WebP"_s << "ab"_ba << u"data:image/webp;base64,YWI="_s;
        QTest::newRow("gif") << u"image/gif"_s << "a"_ba << u"data:image/gif;base64,YQ=="_s;
        // 300 bytes become 400 characters, long enough to expose an encoder that wraps its lines.
        QTest::newRow("no line breaks") << u"image/png"_s << QByteArray(300, 'z') << u"data:image/png;base64,"_s + QString::fromLatin1(QByteArray(300, 'z').toBase64());
        // Only the registered name image/jpeg is accepted; the common short form is refused.
        QTest::newRow("jpg") << u"image/jpg"_s << "abc"_ba << QString();
        QTest::newRow("heic") << u"image/heic"_s << "abc"_ba << QString();
        // Case is ignored in the type, but surrounding spaces are not trimmed.
        QTest::newRow("padded type") << u" image/png"_s << "abc"_ba << QString();
        // An attachment without data is refused with the same message as an unsupported type.
        QTest::newRow("empty png") << u"image/png"_s << QByteArray() << QString();
    }

    void imageTypes()
    {
        QFETCH(QString, mimeType);
        QFETCH(QByteArray, data);
        QFETCH(QString, address);
        // A refused image in a later message refuses the whole build.
        const Conversation conversation = makeConversation(
            openAI, {user(u"a"_s), assistant(u"b"_s), user(QString(), {}, {image(mimeType, data)})});
        if (address.isEmpty()) {
            QCOMPARE(refusal(conversation, openAIEnv), u"模型支持 PNG、JPEG、WebP 和 GIF 图片，请转换附件后重试。"_s);
            return;
        }
        const QJsonArray input = bodyOf(ModelRequest(conversation, openAIEnv)).value("input"_L1).toArray();
        // The message has neither text nor prompt, so the image is the first part of the last
        // item.
        QCOMPARE(input.last().toObject().value("content"_L1).toArray().first().toObject().value("image_url"_L1).toString(), address);
    }

    void targetLanguage()
    {
        Conversation conversation = makeConversation(local, {user(u"x"_s)});
        conversation.actionSnapshot.prompt = u"[{{targetLanguage}}]"_s;
        // Captures the conversation by reference, so the later change of the prompt affects the
        // calls after it.
        const auto firstText = [&](const VeltoEnvironment &env) {
            const QJsonObject item = bodyOf(ModelRequest(conversation, env)).value("messages"_L1).toArray().first().toObject();
            return item.value("content"_L1).toArray().first().toObject().value("text"_L1).toString();
        };
        // A variable that is set is used exactly as it stands, even when empty or padded with
        // spaces; only an absent one leads to the system languages.
        QCOMPARE(firstText({{u"VELTO_TARGET_LANGUAGE"_s, QString()}}), u"[]\n\nx"_s);
        QCOMPARE(firstText({{u"VELTO_TARGET_LANGUAGE"_s, u" 法语 "_s}}), u"[ 法语 ]\n\nx"_s);
        // The expected name comes from the same system list, so the check holds under any locale.
        QCOMPARE(firstText({}), u"["_s + ModelRequest::defaultTargetLanguage(QLocale::system().uiLanguages()) + u"]\n\nx"_s);
        // A prompt that expands to nothing leaves the message alone.
        conversation.actionSnapshot.prompt = u"{{targetLanguage}}"_s;
        // Nor is the blank line added that would otherwise separate prompt and message.
        QCOMPARE(firstText({{u"VELTO_TARGET_LANGUAGE"_s, QString()}}), u"x"_s);

        QCOMPARE(ModelRequest::defaultTargetLanguage({}), QLocale(u"zh-Hans"_s).nativeLanguageName());
        // Guards the comparison above, which would also pass if both names were empty.
        QVERIFY(!ModelRequest::defaultTargetLanguage({}).isEmpty());
        // The first language in the list decides, and its own name is given without the country.
        QCOMPARE(ModelRequest::defaultTargetLanguage({u"fr-FR"_s, u"de"_s}), u"français"_s);
        // The "C" locale and unknown codes name no usable language, so both fall back to Chinese.
        QCOMPARE(ModelRequest::defaultTargetLanguage({u"C"_s}), u"中文"_s);
        QCOMPARE(ModelRequest::defaultTargetLanguage({u"qq-Invalid"_s}), u"中文"_s);
    }
};

QTEST_GUILESS_MAIN(TestModelRequest)
#include "test_model_request.moc"
