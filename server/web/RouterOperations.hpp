#pragma once

// The router's catalogue: one Operation per column word of /getinfo and /updateinfo (a family of
// columns, such as the profile values, shares one), plus the deny. Each names the keys its body
// takes beyond "lumcode" and "game" and turns the request into an answer inside the request's
// transaction.

#include "store/Store.hpp"
#include "web/RequestBody.hpp"
#include "web/Router.hpp"
#include "web/WebRequest.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::server
{

struct OperationContext
{
    Transaction& tx;
    const Account& account;
    const RequestBody& body;
    const Router& router;
    // True for /getinfo and the deny: refusals then say why.
    bool read;
    std::string_view column;
};

struct Router::Operation
{
    // Whether the transaction writes.
    bool write = false;
    // The keys after "lumcode", "game" (and "column", which every operation but the deny has).
    std::vector<FieldRule> rules;
    bool hasColumn = true;
    // Sign-in asks with "username": an unknown code is "not found" there, a refusal elsewhere.
    bool answersUnknownCodeWithNotFound = false;
    WebResponse (*run)(OperationContext&) = nullptr;
};

// The operation of a column word, none for a word outside the catalogue.
const Router::Operation* findOperation(bool write, std::string_view column);
const Router::Operation& denyOperation();
// Every key of the operation's body, the common ones included.
const std::vector<FieldRule>& rulesOf(const Router::Operation& operation);

// A refusal: reads say "Nice try, hacker. " + reason, writes "Nice try, hacker"; the reason also
// goes to the log line.
WebResponse refusal(bool read, int status, std::string reason);
WebResponse withColumn(WebResponse answer, std::string_view column);

} // namespace skyloftball::server
