#include "web/Router.hpp"

#include "web/HowToPlayPage.hpp"
#include "web/RequestBody.hpp"
#include "web/RouterOperations.hpp"

#include <exception>

namespace skyloftball::server
{
namespace
{

constexpr std::string_view GAME = "skyloftball";
constexpr std::string_view PICTURES = "/pictures/";

bool isApiPath(std::string_view path) noexcept
{
    return path == "/getinfo" || path == "/updateinfo" || path == "/denyskyloftballmatch";
}

// Picture ids are what set-picture makes: hex digits and ".png" or ".jpg". Anything else (a
// slash, "..") is not looked up at all.
bool isPictureId(std::string_view id) noexcept
{
    const size_t dot = id.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 64)
    {
        return false;
    }
    for (size_t i = 0; i < dot; ++i)
    {
        const char c = id[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
        {
            return false;
        }
    }
    const std::string_view extension = id.substr(dot);
    return extension == ".png" || extension == ".jpg";
}

// The answer to a request that the store could not serve; nothing of it was written.
WebResponse unavailable(const StoreError& e)
{
    WebResponse answer;
    answer.status = 503;
    answer.body = Router::UNAVAILABLE;
    answer.reason = std::string("store: ") + e.what();
    return answer;
}

} // namespace

Router::Router(Store& store_, const SecretKey& secret_, RouterOptions options)
    : store(store_), secret(secret_), options_(std::move(options)),
      ownTournaments_(options_.tournaments == nullptr ? std::make_unique<Tournaments>(store_, options_.clock)
                                                      : nullptr),
      tournaments_(options_.tournaments != nullptr ? options_.tournaments : ownTournaments_.get())
{
}

WebResponse Router::handle(const WebRequest& request) const noexcept
{
    try
    {
        if (isApiPath(request.path))
        {
            if (request.method != "POST")
            {
                WebResponse answer;
                answer.status = 405;
                answer.body = "Method not allowed";
                answer.allow = "POST";
                return answer;
            }
            return handleApi(request, request.path == "/updateinfo");
        }
        if (request.method == "GET" || request.method == "HEAD")
        {
            return handleGet(request);
        }
        WebResponse answer;
        if (request.path == "/" || request.path == "/skyloftball" || request.path.starts_with(PICTURES))
        {
            answer.status = 405;
            answer.body = "Method not allowed";
            answer.allow = "GET";
            return answer;
        }
        answer.status = 404;
        answer.body = NOT_FOUND;
        return answer;
    }
    catch (const StoreError& e)
    {
        return unavailable(e);
    }
    catch (const std::exception& e)
    {
        WebResponse answer;
        answer.status = 500;
        answer.body = "Server error";
        answer.reason = e.what();
        return answer;
    }
    catch (...)
    {
        WebResponse answer;
        answer.status = 500;
        answer.body = "Server error";
        return answer;
    }
}

bool Router::mayWait(const WebRequest& request) const noexcept
{
    if (isApiPath(request.path))
    {
        // Every operation of /getinfo only reads; the others write.
        return request.method == "POST" && (request.path != "/getinfo" || !store.readsNeverWait());
    }
    const std::string_view path = request.path;
    return (request.method == "GET" || request.method == "HEAD") && path.starts_with(PICTURES) &&
           isPictureId(path.substr(PICTURES.size())) && !store.readsNeverWait();
}

WebResponse Router::handleGet(const WebRequest& request) const
{
    WebResponse answer;
    if (request.path == "/" || request.path == "/skyloftball")
    {
        answer.body = std::string(howToPlayPage());
        answer.contentType = "text/html; charset=utf-8";
        return answer;
    }
    const std::string_view path = request.path;
    if (path.starts_with(PICTURES) && isPictureId(path.substr(PICTURES.size())))
    {
        const std::string id(path.substr(PICTURES.size()));
        std::optional<std::string> bytes = store.read([&](Transaction& tx) { return tx.pictureBytes(id); });
        if (bytes)
        {
            answer.body = std::move(*bytes);
            answer.contentType = id.ends_with(".png") ? "image/png" : "image/jpeg";
            return answer;
        }
    }
    answer.status = 404;
    answer.body = NOT_FOUND;
    return answer;
}

WebResponse Router::handleApi(const WebRequest& request, bool write) const
{
    const bool deny = request.path == "/denyskyloftballmatch";
    const bool read = !write;
    std::optional<RequestBody> body = RequestBody::parse(request.body);
    if (!body)
    {
        return refusal(read, 400, "the body is not a flat JSON object");
    }
    const Operation* operation = nullptr;
    if (deny)
    {
        operation = &denyOperation();
    }
    else
    {
        const BodyField* column = body->find("column");
        if (column == nullptr || column->form != FieldForm::text || column->unusable)
        {
            return refusal(read, 400, "no column");
        }
        operation = findOperation(write, column->text);
        if (operation == nullptr)
        {
            return refusal(read, 400, "unknown column");
        }
    }
    // The column word for the log: only words of the catalogue ever reach it.
    const std::string logColumn = deny ? std::string("deny") : body->find("column")->text;

    std::string reason;
    if (!body->expect(rulesOf(*operation), reason))
    {
        return withColumn(refusal(read, 400, reason), logColumn);
    }
    if (body->find("game")->text != GAME)
    {
        return withColumn(refusal(read, 400, "not this game"), logColumn);
    }
    const std::string& digest = body->find("lumcode")->text;
    if (!isDigestHex(digest))
    {
        return withColumn(refusal(read, 400, "lumcode is not a digest"), logColumn);
    }
    const std::string key = secret.accountKey(digest);

    auto run = [&](Transaction& tx) -> WebResponse
    {
        std::optional<Account> account = tx.accountByKey(key);
        if (!account)
        {
            if (operation->answersUnknownCodeWithNotFound)
            {
                WebResponse answer;
                answer.status = 404;
                answer.body = NOT_FOUND;
                return answer;
            }
            return refusal(read, 403, "unknown code");
        }
        if (account->locked)
        {
            WebResponse answer;
            answer.status = 403;
            answer.body = LOCKED;
            answer.accountId = account->id;
            answer.reason = "locked";
            return answer;
        }
        OperationContext context{tx, *account, *body, *this, read, logColumn};
        WebResponse answer = operation->run(context);
        answer.accountId = account->id;
        return answer;
    };
    try
    {
        WebResponse answer = operation->write ? store.write(run) : store.read(run);
        return withColumn(std::move(answer), logColumn);
    }
    catch (const StoreError& e)
    {
        // Caught here, not in handle(), so that the log line still names the column.
        return withColumn(unavailable(e), logColumn);
    }
}

} // namespace skyloftball::server
