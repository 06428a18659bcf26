#include "Serve.hpp"

#include "match/MatchServer.hpp"

#include "store/Credential.hpp"
#include "testmode/ControlSocket.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/Errors.hpp"
#include "web/Router.hpp"
#include "web/WebServer.hpp"

#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>

namespace skyloftball::server
{

int serve(const DataFolder& folder, const StoreOptions& storeOptions, const ServeOptions& options,
          std::ostream& log)
{
    if (!Pki::isComplete(folder.pkiFolder()))
        throw zid::StateError("no PKI in " + folder.pkiFolder().string() + " (run skyloftball-server init)");
    SecretKey secret = SecretKey::load(folder.secretKeyFile());
    std::unique_ptr<Store> store = openStore(storeOptions);

    std::mutex logLock;
    auto writeLine = [&](const std::string& line)
    {
        std::lock_guard<std::mutex> held(logLock);
        log << line << '\n' << std::flush;
    };

    RouterOptions routerOptions;
    routerOptions.site =
        options.site.empty() ? "https://127.0.0.1:" + std::to_string(options.port) : options.site;
    Router router(*store, secret, routerOptions);

    WebServerOptions webOptions;
    webOptions.port = options.port;
    webOptions.certificateFile = folder.pki().serverCertificate;
    webOptions.privateKeyFile = folder.pki().serverKey;
    webOptions.log = writeLine;
    WebServer web(router, webOptions);
    web.start();
    writeLine("skyloftball-server: serving https://127.0.0.1:" + std::to_string(web.port()));

    MatchServerOptions matchOptions;
    matchOptions.port = options.matchPort;
    matchOptions.certificateFile = folder.pki().serverCertificate;
    matchOptions.privateKeyFile = folder.pki().serverKey;
    matchOptions.caFile = folder.pki().caCertificate;
    matchOptions.log = writeLine;
    MatchServer match(*store, secret, matchOptions);
    match.start();
    writeLine("skyloftball-server: match server on udp 127.0.0.1:" + std::to_string(match.port()));

    std::unique_ptr<ScriptedFront> front;
    std::unique_ptr<ControlSocket> control;
    if (options.testMode)
    {
        ScriptedFrontOptions frontOptions;
        frontOptions.port = options.testPort;
        frontOptions.certificateFile = folder.pki().serverCertificate;
        frontOptions.privateKeyFile = folder.pki().serverKey;
        frontOptions.log = writeLine;
        front = std::make_unique<ScriptedFront>(
            [&router](const WebRequest& request) { return router.handle(request); }, frontOptions);
        front->start();
        control = std::make_unique<ControlSocket>(*front, folder.testControlSocket());
        control->start();
        writeLine("skyloftball-server: test mode on https://127.0.0.1:" + std::to_string(front->port()) +
                  ", control socket " + folder.testControlSocket().string());
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    int received = 0;
    sigwait(&stopSignals, &received);
    writeLine(std::string("skyloftball-server: stopping on ") + (received == SIGTERM ? "SIGTERM" : "SIGINT"));

    if (control)
        control->stop();
    if (front)
        front->stop();
    match.stop();
    web.stop();
    writeLine("skyloftball-server: stopped");
    return 0;
}

} // namespace skyloftball::server
