/*
 * Matches a request's path and method to a fixed table and runs the handler found there: a fixed
 * answer, a picture from the store or an API operation. route() makes a Routed that must stay with
 * its request, since it carries the route and the checked body between calls. An API body is
 * checked before the store is asked; the account lookup and the operation then share one
 * transaction. A caller can try a read without waiting, handle the request in full, or queue a
 * write whose answer comes through a callback. The noexcept entry points turn exceptions into 500
 * or 503 answers.
 */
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

// Picture ids are what set-picture makes: hex digits and ".png" or ".jpg". Anything else (a
// slash, "..") is not looked up at all.
bool isPictureId(std::string_view id) noexcept
{
    // The first dot must end 1 to 64 lower-case hex digits, and the rest must be exactly one of
    // the two endings: "ab12.png" passes, "AB.png" and "ab.png.jpg" do not.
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
    // The store's message goes into reason; the body stays the fixed text.
    answer.reason = std::string("store: ") + e.what();
    return answer;
}

// How a route's handler uses the store: the listener hands a request to a worker only when that
// use may wait.
enum class StoreUse
{
    none,
    read,
    write,
};

} // namespace

// One row of find()'s table. The store field must match what the handler does, because mayWait(),
// tryHandleWithoutWaiting() and queuesWrite() decide from it without running the handler.
struct Router::Route
{
    std::string_view path;
    // Set when `path` is a prefix: what follows it must pass, or the request is not found.
    bool (*accepts)(std::string_view rest) noexcept;
    // POST, or GET (which takes HEAD too); the answer to any other method names it in Allow.
    std::string_view method;
    WebResponse (Router::*handler)(const WebRequest& request, Routed& routed, Reading how) const;
    StoreUse store;
};

// The result refers to static data, so a Routed can keep it without owning it. The first row whose
// path matches decides, even when the method is wrong.
const Router::Route& Router::find(const WebRequest& request, bool& wrongMethod) noexcept
{
    // Every operation of /getinfo only reads; the others write (the deny as well).
    static constexpr Route ROUTES[] = {
        {"/getinfo", nullptr, "POST", &Router::answerApi, StoreUse::read},
        {"/updateinfo", nullptr, "POST", &Router::answerApi, StoreUse::write},
        {"/denyskyloftballmatch", nullptr, "POST", &Router::answerApi, StoreUse::write},
        {"/", nullptr, "GET", &Router::answerPage, StoreUse::none},
        {"/skyloftball", nullptr, "GET", &Router::answerPage, StoreUse::none},
        {PICTURES, &isPictureId, "GET", &Router::answerPicture, StoreUse::read},
    };
    static constexpr Route NOT_FOUND_ROUTE{"", nullptr, "", &Router::answerNotFound, StoreUse::none};
    wrongMethod = false;
    const std::string_view path = request.path;
    for (const Route& entry : ROUTES)
    {
        if (entry.accepts == nullptr ? path != entry.path : !path.starts_with(entry.path))
        {
            continue;
        }
        // The method is tested before the rest of the path, so a POST to a malformed picture id
        // gets 405, not 404. HEAD runs the GET handler and gets the same answer, body included.
        const bool allowed =
            request.method == entry.method || (entry.method == "GET" && request.method == "HEAD");
        if (!allowed)
        {
            wrongMethod = true;
            return entry;
        }
        if (entry.accepts != nullptr && !entry.accepts(path.substr(entry.path.size())))
        {
            return NOT_FOUND_ROUTE;
        }
        return entry;
    }
    return NOT_FOUND_ROUTE;
}

Router::Routed Router::route(const WebRequest& request) const noexcept
{
    bool wrongMethod = false;
    Routed routed(find(request, wrongMethod));
    routed.wrongMethod_ = wrongMethod;
    return routed;
}

// The parameter options is moved from, so the later initialisers read options_, which must be
// declared before ownTournaments_, and that before tournaments_. A Tournaments passed in is not
// owned and must outlive the router; without one the router makes its own.
Router::Router(Store& store_, const SecretKey& secret_, RouterOptions options)
    : store(store_), secret(secret_), options_(std::move(options)),
      ownTournaments_(options_.tournaments == nullptr ? std::make_unique<Tournaments>(store_, options_.clock)
                                                      : nullptr),
      tournaments_(options_.tournaments != nullptr ? options_.tournaments : ownTournaments_.get())
{
}

WebResponse Router::handle(const WebRequest& request) const noexcept
{
    Routed routed = route(request);
    return handle(request, routed);
}

WebResponse Router::handle(const WebRequest& request, Routed& routed) const noexcept
{
    try
    {
        return run(request, routed, Reading::mayWait);
    }
    catch (...)
    {
        // answerApi() answers a store failure itself, with the column; what arrives here has no
        // column to name.
        return failed(std::current_exception(), {});
    }
}

WebResponse Router::run(const WebRequest& request, Routed& routed, Reading how) const
{
    if (routed.wrongMethod_)
    {
        return answerWrongMethod(request, routed, how);
    }
    return (this->*routed.route_->handler)(request, routed, how);
}

// No value means that the caller still has to get its answer from handle(), best with the same
// routed, which keeps a check already passed. Exceptions other than StoreWouldWait become a final
// answer.
std::optional<WebResponse> Router::tryHandleWithoutWaiting(const WebRequest& request,
                                                           Routed& routed) const noexcept
{
    if (!store.triesReads() || routed.wrongMethod_ || routed.route_->store != StoreUse::read)
    {
        return std::nullopt;
    }
    try
    {
        return run(request, routed, Reading::withoutWaiting);
    }
    catch (const StoreWouldWait&)
    {
        return std::nullopt;
    }
    catch (...)
    {
        return failed(std::current_exception(), {});
    }
}

bool Router::mayWait(const Routed& routed) const noexcept
{
    // The 405 answer comes from the route alone, without the store, even on a route that writes.
    if (routed.wrongMethod_)
    {
        return false;
    }
    switch (routed.route_->store)
    {
    case StoreUse::none:
        return false;
    case StoreUse::read:
        return !store.readsNeverWait();
    case StoreUse::write:
        return true;
    }
    // No enumerator gets here; any other value counts as one that may wait.
    return true;
}

WebResponse Router::answerApi(const WebRequest& request, Routed& routed, Reading how) const
{
    Checked& checked = routed.checked_;
    // A request tried without waiting and then handled with the same Routed is checked once: the
    // second call reuses the parsed body, the operation and the key.
    if (!routed.checkedOk_)
    {
        if (std::optional<WebResponse> refused = check(request, checked))
        {
            return std::move(*refused);
        }
        routed.checkedOk_ = true;
    }
    auto run = [&](Transaction& tx) { return runChecked(checked, tx); };
    try
    {
        if (checked.operation->write && how == Reading::withoutWaiting)
        {
            // Only the reads' routes are tried without waiting: a write waits for its commit.
            throw StoreWouldWait("A write cannot be tried without waiting");
        }
        WebResponse answer = checked.operation->write         ? store.write(run)
                             : how == Reading::withoutWaiting ? store.tryRead(run)
                                                              : store.read(run);
        return withColumn(std::move(answer), checked.logColumn);
    }
    catch (const StoreError& e)
    {
        // Caught here, not in handle(), so that the log line still names the column (and the
        // account, when the store got as far as finding it).
        WebResponse answer = withColumn(unavailable(e), checked.logColumn);
        answer.accountId = checked.accountId;
        return answer;
    }
}

WebResponse Router::answerPage(const WebRequest&, Routed&, Reading) const
{
    WebResponse answer;
    answer.body = std::string(howToPlayPage());
    answer.contentType = "text/html; charset=utf-8";
    return answer;
}

WebResponse Router::answerPicture(const WebRequest& request, Routed& routed, Reading how) const
{
    const std::string id = request.path.substr(routed.route_->path.size());
    auto run = [&](Transaction& tx) { return tx.pictureBytes(id); };
    std::optional<std::string> bytes = how == Reading::withoutWaiting ? store.tryRead(run) : store.read(run);
    // A well-formed id that the store does not have gets the same 404 as a malformed one.
    if (!bytes)
    {
        return answerNotFound(request, routed, how);
    }
    WebResponse answer;
    answer.body = std::move(*bytes);
    // find() has passed the id through isPictureId(), so an id that does not end in ".png" ends in
    // ".jpg".
    answer.contentType = id.ends_with(".png") ? "image/png" : "image/jpeg";
    return answer;
}

WebResponse Router::answerWrongMethod(const WebRequest&, Routed& routed, Reading) const
{
    WebResponse answer;
    answer.status = 405;
    answer.body = "Method not allowed";
    answer.allow = std::string(routed.route_->method);
    return answer;
}

WebResponse Router::answerNotFound(const WebRequest&, Routed&, Reading) const
{
    WebResponse answer;
    answer.status = 404;
    answer.body = NOT_FOUND;
    return answer;
}

// Fills checked step by step and returns the refusal, or nothing when the request may go on to the
// store. The order matters: the column picks the operation, and the operation's rules must hold
// before the values of the other keys are used.
std::optional<WebResponse> Router::check(const WebRequest& request, Checked& checked) const
{
    const bool deny = request.path == "/denyskyloftballmatch";
    // The operations of /updateinfo write. A deny writes too, but refuses a bad body as the reads
    // do, with the reason in the body.
    const bool write = request.path == "/updateinfo";
    const bool read = !write;
    checked.read = read;
    checked.body = RequestBody::parse(request.body);
    if (!checked.body)
    {
        return refusal(read, 400, "the body is not a flat JSON object");
    }
    const RequestBody& body = *checked.body;
    const Operation* operation = nullptr;
    if (deny)
    {
        operation = &denyOperation();
    }
    else
    {
        // find() takes the first of repeated keys: with two columns the first picks the operation,
        // and expect() then refuses the body.
        const BodyField* column = body.find("column");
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
    checked.operation = operation;
    // Set once the operation is known, so a text that names no operation is never kept here, while
    // the refusals below can name their column.
    checked.logColumn = deny ? std::string("deny") : body.find("column")->text;
    const std::string& logColumn = checked.logColumn;

    std::string reason;
    if (!body.expect(rulesOf(*operation), reason))
    {
        return withColumn(refusal(read, 400, reason), logColumn);
    }
    // This find and the one for lumcode are not tested for null, so the rules of every operation,
    // the deny included, must list both keys as texts.
    if (body.find("game")->text != GAME)
    {
        return withColumn(refusal(read, 400, "not this game"), logColumn);
    }
    const std::string& digest = body.find("lumcode")->text;
    if (!isDigestHex(digest))
    {
        return withColumn(refusal(read, 400, "lumcode is not a digest"), logColumn);
    }
    // The account is looked up by this key, not by the digest that the client sent.
    checked.key = secret.accountKey(digest);
    return std::nullopt;
}

WebResponse Router::runChecked(Checked& checked, Transaction& tx) const
{
    const Operation& operation = *checked.operation;
    const bool read = checked.read;
    std::optional<Account> account = tx.accountByKey(checked.key);
    if (!account)
    {
        // Operations with this flag tell an unknown code by a plain 404 without a reason; the
        // others refuse it with 403.
        if (operation.answersUnknownCodeWithNotFound)
        {
            WebResponse answer;
            answer.status = 404;
            answer.body = NOT_FOUND;
            return answer;
        }
        return refusal(read, 403, "unknown code");
    }
    // Stored before the operation runs, because answerApi() and Queued::finish() read it when the
    // store fails and no answer comes back.
    checked.accountId = account->id;
    // Tested before the operation runs, so a locked account's request changes nothing through it.
    if (account->locked)
    {
        WebResponse answer;
        answer.status = 403;
        answer.body = LOCKED;
        answer.accountId = account->id;
        answer.reason = "locked";
        return answer;
    }
    OperationContext context{tx, *account, *checked.body, *this, read, checked.logColumn};
    WebResponse answer = operation.run(context);
    answer.accountId = account->id;
    return answer;
}

// What handle() answers for an exception that ended a request's work.
WebResponse Router::failed(std::exception_ptr error, std::string_view column) noexcept
{
    try
    {
        // Thrown again to sort the error by type. StoreError is caught first, so that a store
        // failure gives 503 and not the general 500; in both, the exception's text goes into
        // reason and not into the body.
        std::rethrow_exception(std::move(error));
    }
    catch (const StoreError& e)
    {
        return withColumn(unavailable(e), column);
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

// A write waiting in the store, with all that it needs after handleQueued() has returned: run()
// works from the checked body, not from the request. It lives on the heap and frees itself in
// finish(), so the store must call that once and not touch the object afterwards.
struct Router::Queued final : QueuedWrite
{
    Queued(const Router& router_, std::function<void(WebResponse)> done_)
        : router(router_), done(std::move(done_))
    {
    }

    void run(Transaction& tx) override { answer = router.runChecked(checked, tx); }

    // Being noexcept, it ends the program if the callback throws.
    void finish(std::exception_ptr error) noexcept override
    {
        // The store is done with it: freed once its answer is on its way.
        const std::unique_ptr<Queued> self(this);
        std::function<void(WebResponse)> reply = std::move(done);
        if (error)
        {
            // Replaces whatever run() left in answer, since the write did not go through.
            answer = failed(std::move(error), checked.logColumn);
            answer.accountId = checked.accountId;
            reply(std::move(answer));
            return;
        }
        reply(withColumn(std::move(answer), checked.logColumn));
    }

    // A reference, so the router must outlive every write it has queued.
    const Router& router;
    std::function<void(WebResponse)> done;
    Checked checked;
    WebResponse answer;
};

bool Router::queuesWrite(const Routed& routed) const noexcept
{
    return !routed.wrongMethod_ && routed.route_->store == StoreUse::write && store.queuesWrites();
}

// For requests that queuesWrite() accepts; the route is not tested again here. The caller gets its
// answer in one of two ways: a returned value is the answer and done is not called, while nullopt
// means that done gets it from finish().
std::optional<WebResponse> Router::handleQueued(const WebRequest& request,
                                                std::function<void(WebResponse)> done) const noexcept
{
    try
    {
        auto queued = std::make_unique<Queued>(*this, std::move(done));
        if (std::optional<WebResponse> refused = check(request, queued->checked))
        {
            return refused;
        }
        // If this throws, queued still owns the object and frees it. Once it returns, finish() may
        // already have run; release() then only gives up the pointer without touching the object.
        store.queueWrite(*queued);
        // The store holds it now; its finish() frees it.
        queued.release();
        return std::nullopt;
    }
    catch (...)
    {
        return failed(std::current_exception(), {});
    }
}

} // namespace skyloftball::server
